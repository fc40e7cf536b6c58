#pragma once
#include <QString>

// The editor's own state folder, $XDG_STATE_HOME/zantry (~/.local/state/zantry): recovery
// copies, undo records of file operations and upload records live there, never in a site.
QString editorStateFolder();
