#pragma once

// Region sizes for a window of the given outer size. Sizes below zero are held at zero.
struct Arrangement
{
    int toolbarWidth = 0;
    int editorWidth = 0;
    int editorHeight = 0;
    int panelHeight = 0;
    int listHeight = 0;
    friend bool operator==(const Arrangement &, const Arrangement &) = default;
};

// The fixed parts: toolbar height, reference panel width, and the frame (borders,
// caption, menu bar and status bar) that the outer size includes beyond the client area.
namespace arrange {
inline constexpr int ToolbarHeight = 64;
inline constexpr int PanelWidth = 160;
inline constexpr int FrameWidth = 8;
inline constexpr int FrameHeight = 65;
inline constexpr int ListMargin = 41;
}

Arrangement ArrangeMainWindow(int outerWidth, int outerHeight);
