// Every image of the start window's skin, the emblem and the program icon.
#include "images.h"

#include <algorithm>
#include <cmath>

namespace imagegen {

namespace {

constexpr float kPi = 3.14159265358979f;

const Color kWhite = Argb(0xFFFFFFFF);
const Color kGold = Argb(0xFFFEC007);
const Color kGoldShade = Argb(0xFFDCA600);
const Color kBlueDark = Argb(0xFF01579A);
const Color kBlueMid = Argb(0xFF0276BC);
const Color kBlueLight = Argb(0xFF0090E9);
// The three button faces are picked by state in SkinImages; the normal one also paints the custom
// header, so changing it recolours both.
const Color kButtonNormal = Argb(0xFF398DFF);
const Color kButtonHover = Argb(0xFF39A4FF);
const Color kButtonPressed = Argb(0xFF3968FF);

// Both diagonals are joined into one shape, so a single Fill covers their crossing once instead of
// blending it twice.
Distance Cross(float l, float t, float r, float b, float halfWidth) {
    return Union(Segment(l, t, r, b, halfWidth), Segment(r, t, l, b, halfWidth));
}

Distance SquareOutline(float l, float t, float r, float b, float halfWidth) {
    return Stroke(RoundRect(l, t, r, b, 0), halfWidth);
}

// Takes a snapshot of the canvas as straight RGBA, so it has to be called after the last Fill or
// Set.
Image Make(std::string name, Canvas& canvas) { return {std::move(name), canvas.Width(), canvas.Height(), canvas.Rgba()}; }

Image WindowBackground() {
    Canvas c(440, 540);
    // The card is inset by 30 and the shadow reaches 18 pixels out, which leaves 12 clear pixels
    // to the canvas edge on each side.
    const float radius = 12, shadow = 18, shadowOpacity = 36 / 255.0f;
    Distance card = RoundRect(30, 30, 410, 510, radius);
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            float d = card(x + 0.5f, y + 0.5f);
            // Coverage falls across one pixel around the edge: d = -0.5 gives 1, d = 0 gives 0.5
            // and d = 0.5 gives 0.
            float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            // The shadow fades linearly outside the card: 36/255 next to the edge, 18/255 at d = 9
            // and nothing from d = 18 on.
            float shade = d > 0 && d < shadow ? shadowOpacity * (shadow - d) / shadow : 0.0f;
            // White card over black shadow. At d = 0.25, cover is 0.25 and shade about 0.139, so
            // alpha is about 0.354.
            float alpha = cover + (1 - cover) * shade;
            // Only the card adds light, so the premultiplied grey is cover; Set expects straight
            // colour, hence the division, here 0.25 / 0.354 = 0.71. Fully clear pixels are handled
            // apart to avoid dividing by zero.
            c.Set(x, y, alpha > 0 ? Color{cover / alpha, cover / alpha, cover / alpha, alpha} : Color{});
        }
    }
    return Make("window_background.png", c);
}

enum class Caption { Close, Maximize, Restore, Minimize };

// The state indexes the ground tables without a check and must be 0, 1 or 2, in the order of the
// states table in SkinImages.
Image CaptionButton(std::string name, Caption kind, int state) {
    Canvas c(30, 30);
    Distance square = RoundRect(0, 0, 30, 30, 0);
    if (kind == Caption::Close) {
        const uint32_t grounds[] = {0x33000000, 0xFFD44027, 0xFFA62A15};
        c.Fill(square, Argb(grounds[state]));
        c.Fill(Cross(10, 10, 20, 20, 0.8f), kWhite);
    } else {
        const float grounds[] = {0.0f, 38 / 255.0f, 77 / 255.0f};
        // In the normal state the ground stays transparent and only the symbol is drawn.
        if (grounds[state] > 0) c.Fill(square, WithAlpha(kWhite, grounds[state]));
        if (kind == Caption::Maximize) {
            c.Fill(SquareOutline(10, 10, 20, 20, 0.6f), kWhite);
        } else if (kind == Caption::Restore) {
            // The rear square loses the part behind the front one before that is drawn. The cut
            // starts at y = 11, above the front outline at y = 12, so the two lines stay apart.
            c.Fill(Subtract(SquareOutline(12, 8, 21, 17, 0.6f), RoundRect(9, 11, 18, 21, 0)), kWhite);
            c.Fill(SquareOutline(9, 12, 18, 21, 0.6f), kWhite);
        } else {
            c.Fill(RoundRect(10, 14.5f, 20, 15.7f, 0), kWhite);
        }
    }
    return Make(std::move(name), c);
}

Image ExitButton(std::string name, int state) {
    Canvas c(26, 26);
    if (state == 0) {
        c.Fill(Cross(4, 4, 22, 22, 1.0f), Argb(0xFFE0E0E0));
    } else {
        // The opacity applies to this ground alone, 0.2 for hover and 0.3 for pressed; the cross
        // is a separate Fill and stays opaque.
        c.Fill(RoundRect(0, 0, 26, 26, 4), Argb(0xFF727272), nullptr, (state == 1 ? 51 : 77) / 255.0f);
        c.Fill(Cross(4, 4, 22, 22, 1.0f), kWhite);
    }
    return Make(std::move(name), c);
}

Image Folder(std::string name, uint32_t color) {
    Canvas c(26, 26);
    // The closed outline has its tab at the top left, stepping down from y = 6 to y = 8.5 between
    // x = 10 and x = 12.5.
    Distance outline = Polygon({3, 6, 10, 6, 12.5f, 8.5f, 23, 8.5f, 23, 21, 3, 21});
    c.Fill(Union(Stroke(outline, 0.85f), Segment(3, 12, 23, 12, 0.85f)), Argb(color));
    return Make(std::move(name), c);
}

Image SwitchFace(std::string name, uint32_t track, bool on) {
    Canvas c(80, 40);
    // The radius is half the 28-pixel track height, which makes the ends full half circles. The
    // knob centres, 20 and 60, mirror each other about the middle, with 3 pixels of track above
    // and below the knob.
    c.Fill(RoundRect(4, 6, 76, 34, 14), Argb(track));
    c.Fill(Circle(on ? 60.0f : 20.0f, 20, 11), kWhite);
    return Make(std::move(name), c);
}

Image ButtonFace(std::string name, int width, int height, Color face, bool whiteCorners) {
    Canvas c(width, height);
    // Painted first, the white rectangle shows through outside the rounded corners, which would
    // otherwise be transparent.
    if (whiteCorners) c.Fill(RoundRect(0, 0, width, height, 0), kWhite);
    c.Fill(RoundRect(0, 0, width, height, 3), face);
    return Make(std::move(name), c);
}

Image EditBackground(std::string name, uint32_t color) {
    Canvas c(230, 34);
    c.Fill(RoundRect(0, 0, 230, 34, 3), Argb(color));
    return Make(std::move(name), c);
}

Image Arrow(std::string name, int direction, uint32_t color) {
    // The order must match the directions table in SkinImages, since the same index picks the
    // shape here and the file name there.
    static const std::vector<float> shapes[] = {
        {6, 3.5f, 10, 8.5f, 2, 8.5f},  // up
        {2, 3.5f, 10, 3.5f, 6, 8.5f},  // down
        {3.5f, 6, 8.5f, 2, 8.5f, 10},  // left
        {8.5f, 6, 3.5f, 10, 3.5f, 2},  // right
    };
    Canvas c(12, 12);
    c.Fill(Polygon(shapes[direction]), Argb(color));
    return Make(std::move(name), c);
}

Image RingTrack() {
    Canvas c(150, 150);
    c.Fill(Ring(75, 75, 75, 71), WithAlpha(kWhite, 28 / 255.0f));
    return Make("ring_track.png", c);
}

Image RingFill() {
    Canvas c(150, 150);
    Color from = Argb(0xFF4FACFF), to = Argb(0xFF2092FF);
    // The blend runs along the diagonal: x + y is 0 at the top left and 300 at the bottom right,
    // so t covers 0 to 1.
    c.Fill(Ring(75, 75, 75, 65), [=](float x, float y) { return Mix(from, to, (x + y) / 300.0f); });
    return Make("ring_fill.png", c);
}

Image CustomHeader() {
    Canvas c(380, 226);
    c.Fill(RoundRect4(0, 0, 380, 226, 7, 7, 0, 0), kButtonNormal);
    return Make("custom_header.png", c);
}

Image Tick() {
    Canvas c(264, 264);
    Color blue = Argb(0xFF3B98FF);
    c.Fill(Ring(122, 142, 111, 97), blue);
    // The two strokes share the point (112, 182), which closes the joint. The long one ends at
    // (238, 36), outside the ring, so the tick breaks through it.
    c.Fill(Union(Segment(72, 140, 112, 182, 9), Segment(112, 182, 238, 36, 9)), blue);
    return Make("tick.png", c);
}

Image Emblem() {
    Canvas c(1600, 1600);
    DrawEmblem(c, 800, 800, 800);
    return Make("emblem.png", c);
}

}  // namespace

void DrawEmblem(Canvas& c, float cx, float cy, float r) {
    // One extra pixel on each side keeps the clipping box from cutting off the soft outer edge.
    Box box{cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1};
    c.Fill(Circle(cx, cy, r), kGold, &box);
    c.Fill(Circle(cx, cy, r * 0.9f), kBlueDark, &box);
    c.Fill(Circle(cx, cy, r * 0.82f), kGold, &box);
    c.Fill(Circle(cx, cy, r * 0.8f),
           [=](float x, float y) { return (x - cx) + (y - cy) < 0 ? kBlueLight : kBlueMid; }, &box);

    // A compass star: four long and four short points.
    auto vertex = [&](int k) {
        // Vertex 0 points straight up because y grows downwards; each further one is 22.5 degrees
        // clockwise.
        float angle = -kPi / 2 + k * kPi / 8;
        // Odd vertices are the notches between points. Of the even ones, 0, 4, 8 and 12 are the
        // long upright and level points, while 2, 6, 10 and 14 are the short diagonal ones.
        float radius = k % 2 ? 0.18f : (k % 4 == 0 ? 0.70f : 0.45f);
        return std::pair{cx + std::cos(angle) * radius * r, cy + std::sin(angle) * radius * r};
    };
    std::vector<float> star;
    for (int k = 0; k < 16; ++k) {
        auto [x, y] = vertex(k);
        star.insert(star.end(), {x, y});
    }
    Box starBox{cx - 0.71f * r, cy - 0.71f * r, cx + 0.71f * r, cy + 0.71f * r};
    c.Fill(Polygon(star), kGold, &starBox);
    // Each triangle joins the centre, a tip and the notch after it, shading the clockwise half of
    // that point so that it looks folded. The last k is 14, so k + 1 stays within the 16 vertices.
    for (int k = 0; k < 16; k += 2) {
        auto [tx, ty] = vertex(k);
        auto [ix, iy] = vertex(k + 1);
        Box triangle{std::min({cx, tx, ix}) - 1, std::min({cy, ty, iy}) - 1, std::max({cx, tx, ix}) + 1,
                     std::max({cy, ty, iy}) + 1};
        c.Fill(Polygon({cx, cy, tx, ty, ix, iy}), kGoldShade, &triangle);
    }
    // The hub comes last to cover the centre where all eight shaded triangles meet.
    c.Fill(Circle(cx, cy, r * 0.14f), kBlueDark, &box);
    c.Fill(Circle(cx, cy, r * 0.07f), kGold, &box);
}

// Builds names and pictures from parallel tables: index s selects both the word in the file name
// and the look, so states, faces and the drawing functions must agree on normal, hover, pressed.
std::vector<Image> SkinImages() {
    std::vector<Image> images;
    images.push_back(WindowBackground());
    const char* states[] = {"normal", "hover", "pressed"};
    const std::pair<const char*, Caption> captions[] = {
        {"close", Caption::Close}, {"max", Caption::Maximize}, {"restore", Caption::Restore}, {"min", Caption::Minimize}};
    for (const auto& [word, kind] : captions) {
        for (int s = 0; s < 3; ++s) images.push_back(CaptionButton(std::string("caption_") + word + "_" + states[s] + ".png", kind, s));
    }
    for (int s = 0; s < 3; ++s) images.push_back(ExitButton(std::string("exit_") + states[s] + ".png", s));
    images.push_back(Folder("folder_normal.png", 0xFFA7A7A7));
    images.push_back(Folder("folder_hover.png", 0xFF5492EE));
    images.push_back(SwitchFace("switch_disabled.png", 0x66333333, false));
    images.push_back(SwitchFace("switch_checked.png", 0xFF398DFF, true));
    images.push_back(SwitchFace("switch_checked_pressed.png", 0xFF555555, true));
    const Color faces[] = {kButtonNormal, kButtonHover, kButtonPressed};
    const struct {
        const char* word;
        int width, height;
        bool whiteCorners;
    } buttons[] = {{"quick", 220, 50, true}, {"install", 230, 40, false}, {"run", 194, 40, false}};
    for (const auto& b : buttons) {
        for (int s = 0; s < 3; ++s)
            images.push_back(ButtonFace(std::string(b.word) + "_" + states[s] + ".png", b.width, b.height, faces[s], b.whiteCorners));
    }
    images.push_back(EditBackground("edit_normal.png", 0xFFEBF3FF));
    images.push_back(EditBackground("edit_active.png", 0xFFD7E8FF));
    const char* directions[] = {"up", "down", "left", "right"};
    for (int d = 0; d < 4; ++d) {
        images.push_back(Arrow(std::string("arrow_") + directions[d] + "_dark.png", d, 0xFF474747));
        images.push_back(Arrow(std::string("arrow_") + directions[d] + "_grey.png", d, 0xFF808080));
    }
    images.push_back(RingTrack());
    images.push_back(RingFill());
    images.push_back(CustomHeader());
    images.push_back(Emblem());
    images.push_back(Tick());
    return images;
}

Image ProgramIcon() {
    Canvas c(128, 128);
    // Corners of the box's top face: left, back, right and front. The two side faces reuse them
    // shifted down by depth, so neighbouring faces meet exactly.
    const float L[] = {12, 42}, T[] = {64, 22}, R[] = {116, 42}, F[] = {64, 62};
    const float depth = 54;
    Color edge = Argb(0xFF9C6B36);
    std::vector<float> top = {L[0], L[1], T[0], T[1], R[0], R[1], F[0], F[1]};
    std::vector<float> left = {L[0], L[1], F[0], F[1], F[0], F[1] + depth, L[0], L[1] + depth};
    std::vector<float> right = {F[0], F[1], R[0], R[1], R[0], R[1] + depth, F[0], F[1] + depth};
    c.Fill(Polygon(left), Argb(0xFFD19E5E));
    c.Fill(Polygon(right), Argb(0xFFB9844A));
    c.Fill(Polygon(top), Argb(0xFFE8C48A));

    // Tape down the middle of the top, over the flaps' seam and a little down the front.
    auto onTop = [&](float s, float t) {
        return std::pair{L[0] + s * (T[0] - L[0]) + t * (F[0] - L[0]), L[1] + s * (T[1] - L[1]) + t * (F[1] - L[1])};
    };
    auto [a0, a1] = onTop(0.42f, 0);
    auto [b0, b1] = onTop(0.58f, 0);
    auto [c0, c1] = onTop(0.58f, 1);
    auto [d0, d1] = onTop(0.42f, 1);
    Color tape = Argb(0xFFF3DEB0), tapeEdge = Argb(0xFFC9A870);
    std::vector<float> tapeTop = {a0, a1, b0, b1, c0, c1, d0, d1};
    // Starts at the tape's two end points on that edge and hangs 22 down the right face, so the
    // strip appears to bend over the edge.
    std::vector<float> tapeFront = {d0, d1, c0, c1, c0, c1 + 22, d0, d1 + 22};
    c.Fill(Polygon(tapeTop), tape);
    // A quarter of the right face's colour darkens the strip to match its side of the box.
    c.Fill(Polygon(tapeFront), Mix(tape, Argb(0xFFB9844A), 0.25f));
    c.Fill(Stroke(Polygon(tapeTop), 0.5f), tapeEdge);
    c.Fill(Stroke(Polygon(tapeFront), 0.5f), tapeEdge);
    // Drawn after the tape so that the box's edges run across it unbroken.
    for (const auto* face : {&left, &right, &top}) c.Fill(Stroke(Polygon(*face), 0.8f), edge);

    DrawEmblem(c, 36, 92, 30);
    return Make("installer.ico", c);
}

}  // namespace imagegen
