// A unit's look and mouse behaviour, read once from its style in the window
// description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/text_renderer.h"
#include "ui/window_description.h"

namespace ui {

// Pass: the mouse goes through to what lies beneath. Hand: takes the mouse and
// shows the hand cursor.
enum class MouseMode { Pass, Take, Hand };

struct UnitLook {
    MouseMode mouse = MouseMode::Take;
    FontSpec font;
    uint32_t color = 0xFF000000;  // ARGB
    uint8_t opacity = 255;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool disabled = false;

    // Images by file name: the face in each state (the edit box's normal and
    // active backgrounds), a picture's image, the window's background.
    std::string image;
    std::string normal, hover, pressed;
    std::string track, fill;  // progress ring

    int minimum = 0, maximum = 100, position = 0;  // progress bar
    int currentPage = 0;                           // tab panel

    // Every image the style names, drawn or not (caption buttons, default faces).
    std::vector<std::string> images;
};

UnitLook ReadUnitLook(const UnitDescription& unit);

}  // namespace ui
