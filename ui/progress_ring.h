// The ring of a circular progress bar: its fill image shown from twelve
// o'clock clockwise over the filled fraction, with a soft leading edge.
#pragma once

#include <vector>

#include "ui/bitmap.h"
#include "ui/surface.h"

namespace ui {

class ProgressRing {
public:
    // fraction 0..1 of the fill shown.
    void Draw(Surface& surface, const Bitmap& fill, int x, int y, double fraction);

private:
    void PrepareAngles(int width, int height);

    int width_ = 0, height_ = 0;
    std::vector<float> angle_;   // clockwise from twelve o'clock, 0..2pi
    std::vector<float> radius_;  // distance from the centre
};

}  // namespace ui
