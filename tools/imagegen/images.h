#pragma once

#include <string>
#include <vector>

#include "canvas.h"

namespace imagegen {

struct Image {
    std::string fileName;
    int width, height;
    std::vector<uint8_t> rgba;  // straight alpha
};

// The emblem: gold on a blue disc with a gold rim.
void DrawEmblem(Canvas& canvas, float cx, float cy, float radius);

// The PNG images of the window description.
std::vector<Image> SkinImages();
// The 128 x 128 program icon.
Image ProgramIcon();

}  // namespace imagegen
