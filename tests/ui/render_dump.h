// Writes a rendered surface as a PNG over a grey checkerboard, so the shadow
// and the transparent margin can be seen by eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool SaveRenderPng(const std::string& path, const std::vector<uint32_t>& premultiplied, int width, int height);
