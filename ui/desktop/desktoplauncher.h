#pragma once
#include "core/desktop/launchplan.h"
#include <QList>

class DialogSeam;
class MainWindow;

// Opens the windows a launch plan asks for, each file in a window of its own, the first file
// first; the windows close themselves and the process ends with the last one. A file that
// cannot be read is reported (through `seam`, or the desktop's own message box) and gets no
// window; when no file could be opened, one window opens on a new page. With a site folder,
// every window opens it; without one, a file inside a site opened before opens that site.
// Returns the windows.
QList<MainWindow *> openWindows(const LaunchPlan &plan, DialogSeam *seam = nullptr);
