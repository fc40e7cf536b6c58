#pragma once
#include "core/recovery/recoverystore.h"
#include <QString>

// One row of the recovery dialog, in the words the user reads.
struct RecoveryRow
{
    QString name;    // the file's name, or 新网页
    QString where;   // the file's folder; empty for a new page
    QString when;    // when the copy was last written
    QString size;    // of the recovered text
    QString note;    // a changed or missing file, a damaged copy; empty when all is well
    bool recoverable = false;
    bool fileChanged = false; // the page's file differs from the one the copy was made from
};

namespace recovery {
RecoveryRow describe(const RecoveryStore::Copy &copy);
}
