#include "foldersnapshot.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

QStringList folderSnapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString entry = QDir(root).relativeFilePath(path) + QStringLiteral(" mode=%1").arg(st.st_mode, 0, 8);
        if (info.isSymLink()) {
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(path);
            entry += file.open(QIODevice::ReadOnly) ? QStringLiteral(" bytes=") + QString::fromLatin1(file.readAll().toHex())
                                                    : QStringLiteral(" unreadable");
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}
