#pragma once
#include <QStringList>

// Everything under a folder, one sorted line per entry: its path, mode, link target or
// bytes. Two equal snapshots show that nothing in the folder changed, appeared or vanished.
QStringList folderSnapshot(const QString &root);
