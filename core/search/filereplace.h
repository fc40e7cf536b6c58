#pragma once
#include "core/search/matcher.h"
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>

// Replacing across files: each file written in its own format through the page-file library's
// atomic save, its original kept so that the whole replacement can be put back.
namespace search {

// A file or open page of the plan, with the lines the user left out.
struct ReplaceItem
{
    QString path;
    bool openPage = false;
    quint64 stamp = 0;     // fingerprint of the bytes the search saw
    QSet<int> leftOut;     // 1-based lines whose matches stay
};

struct Substitution
{
    qint64 from = 0;
    qint64 to = 0;
    QByteArray bytes;
};

struct WrittenFile
{
    QString path;
    QString original;      // where its bytes before the replacement are kept
    quint64 writtenStamp = 0;
    qint64 count = 0;
};

struct SkippedFile
{
    QString path;
    QString reason;
};

struct ReplaceReport
{
    qint64 replaced = 0;
    QList<WrittenFile> written;
    QList<SkippedFile> skipped;
    bool stopped = false;  // 停止 came before every file was written
};

// The replacements of every match in `document` outside the left-out lines, front to back.
QList<Substitution> replacementPieces(QByteArrayView document, const SearchPattern &pattern, const ReplaceText &with,
                                        const QSet<int> &leftOut, qint64 *count);
QByteArray applyPieces(QByteArrayView document, const QList<Substitution> &pieces);

// Writes the replacement into every file of the plan (open pages are the window's to do) and keeps
// each original in `originals` (a folder of the editor's state). A file changed since the search,
// one whose encoding cannot hold a replacement character, or one that cannot be written is left
// as it was and listed with the reason. Runs on any thread (the files on threads of its own).
// The new bytes of all files reach the disk before the first file is renamed over; `stop` ends
// it before the next rename, the files not yet renamed left as they were.
ReplaceReport replaceInFiles(const QList<ReplaceItem> &plan, const SearchPattern &pattern, const ReplaceText &with,
                             const QString &originals, const std::atomic<bool> *stop = nullptr);

// Puts every written file back byte for byte; a file changed again since is left and listed.
QList<SkippedFile> restoreFiles(const QList<WrittenFile> &written);

// Where originals of replacements are kept: $XDG_STATE_HOME/zantry/replace.
QString originalsRoot();

// "已替换 N 处，M 个文件" and what was left untouched.
QString replaceReportText(const ReplaceReport &report, qint64 openPageCount, int openPages);

} // namespace search
