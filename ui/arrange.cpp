#include "ui/arrange.h"
#include <algorithm>

Arrangement ArrangeMainWindow(int W, int H)
{
    using namespace arrange;
    Arrangement a;
    a.toolbarWidth = std::max(0, W - FrameWidth);
    a.editorWidth = std::max(0, W - PanelWidth - FrameWidth);
    a.editorHeight = std::max(0, H - ToolbarHeight - FrameHeight);
    a.panelHeight = a.editorHeight;
    a.listHeight = std::max(0, a.panelHeight - ListMargin);
    return a;
}
