/*
 * Builds the words of one recovery-dialog row from a copy taken by RecoveryStore: the page's file
 * name and folder, when the copy was last written, the size of the recovered text, and one note
 * that joins every problem found, such as a file that has since gone or changed on disk, or a copy
 * damaged at its end.
 */
#include "core/recovery/recoveryoffer.h"
#include "core/recovery/filewatch.h"
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace recovery {

RecoveryRow describe(const RecoveryStore::Copy &copy)
{
    RecoveryRow row;
    const RecoveredPage &page = copy.page;
    // A copy that cannot be read gives no path to rely on, so it is shown as a new page with no
    // folder.
    const QString path = page.usable ? page.header.path : QString();
    if (path.isEmpty()) {
        row.name = QStringLiteral("新网页");
    } else {
        const QFileInfo info(path);
        row.name = info.fileName();
        row.where = QDir::toNativeSeparators(info.absolutePath());
    }
    row.when = QLocale().toString(copy.lastChange, QLocale::ShortFormat);
    row.recoverable = page.usable;
    QStringList notes;
    if (page.usable) {
        row.size = QLocale().formattedDataSize(page.text.size());
        if (!path.isEmpty()) {
            const FileStamp now = FileStamp::of(path);
            if (!now.exists && page.header.fileSize >= 0)
                notes << QStringLiteral("文件已不在原处");
            else if (now.exists && now.hash != page.header.fileHash) {
                notes << QStringLiteral("文件在此之后已被其他程序修改");
                row.fileChanged = true;
            }
        }
        // The unread byte count is what the journal held beyond what could be read back.
        if (!page.problem.isEmpty())
            notes << QStringLiteral("副本末尾 %1 字节无法读取（%2），恢复的是此前的内容")
                         .arg(page.journalBytes - page.readBytes)
                         .arg(page.problem);
    } else {
        notes << QStringLiteral("副本无法读取：%1").arg(page.problem);
    }
    row.note = notes.join(QStringLiteral("；"));
    return row;
}

}
