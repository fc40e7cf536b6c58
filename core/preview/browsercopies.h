#pragma once
#include <QString>

// The folder the copies for 在浏览器中打开 go to: only the user can read it, and nobody else
// can put a file there first under the name the editor is about to write.
namespace browsercopies {

// $XDG_RUNTIME_DIR/zantry when the runtime folder is the user's own and closed to others,
// else zantry/browser in the user's cache folder.
QString folder();

// Makes the folder if it is missing and closes it to others (0700). False with the reason when
// it cannot be made, or belongs to someone else.
bool makeFolder(QString *error);

} // namespace browsercopies
