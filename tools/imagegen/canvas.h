// A float canvas with anti-aliased shapes given as signed distance functions
// (negative inside), for the build-time image generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imagegen {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0..1
};

Color Argb(uint32_t argb);
Color WithAlpha(Color c, float alpha);
Color Mix(Color a, Color b, float t);

using Distance = std::function<float(float x, float y)>;
using Paint = std::function<Color(float x, float y)>;

struct Box {
    float left, top, right, bottom;
};

// Signed distance functions.
Distance RoundRect(float l, float t, float r, float b, float radius);
Distance RoundRect4(float l, float t, float r, float b, float topLeft, float topRight, float bottomRight,
                    float bottomLeft);
Distance Circle(float cx, float cy, float r);
Distance Ring(float cx, float cy, float outer, float inner);
Distance Segment(float ax, float ay, float bx, float by, float halfWidth);
Distance Polygon(std::vector<float> xy);
Distance Stroke(Distance shape, float halfWidth);
Distance Union(Distance a, Distance b);
Distance Intersect(Distance a, Distance b);
Distance Subtract(Distance a, Distance b);
Distance HalfPlane(float nx, float ny, float offset);  // inside where nx*x + ny*y < offset

class Canvas {
public:
    Canvas(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Paints the shape over the canvas, clipped to the box when one is given.
    void Fill(const Distance& shape, const Paint& paint, const Box* bounds = nullptr, float opacity = 1.0f);
    void Fill(const Distance& shape, Color color, const Box* bounds = nullptr, float opacity = 1.0f);
    // Sets a pixel outright (premultiplied from a straight colour).
    void Set(int x, int y, Color c);

    // Straight RGBA, 8 bits per channel.
    std::vector<uint8_t> Rgba() const;

private:
    int width_, height_;
    std::vector<float> pixels_;  // premultiplied RGBA
};

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// One 32-bit image with an AND mask, as an icon file.
bool WriteIcon(const std::string& path, int size, const std::vector<uint8_t>& rgba);

}  // namespace imagegen
