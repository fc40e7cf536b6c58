#pragma once
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace site {

// A page an editor window holds, as its editing area has it.
struct OpenDocument
{
    QByteArray text; // UTF-8, as the editing area holds it
    PageFormat format;
};

// New bytes for text[start, end) of an open page.
struct TextReplacement
{
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArray text;
};

// What the window layer plugs into renames and undo, so that a page open in a window changes
// there (as one undo step of its own, not on disk) and follows its file when it moves. Paths are
// absolute. Called on the thread that runs the plan or the operation: when that is a worker
// thread (so that the window never waits for thousands of files), the implementation hands each
// call to the windows' thread and waits for it (Qt::BlockingQueuedConnection).
class OpenPages
{
public:
    virtual ~OpenPages() = default;
    // Every page file held by a window.
    virtual QStringList openFiles() const = 0;
    // The text of the page at `path` if a window holds it.
    virtual std::optional<OpenDocument> document(const QString &path) const = 0;
    // Replaces the ranges (ascending, apart) in the page at `path` as one undo step. False when
    // the page is no longer open.
    virtual bool replace(const QString &path, const QList<TextReplacement> &replacements) = 0;
    // The file of the page at `from` now lives at `to`.
    virtual void moved(const QString &from, const QString &to) = 0;
};

}
