#pragma once
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What a kept copy says about the page beside its text: the file it belongs to, how that file
// is encoded, and the file as it was when the page was last opened or saved, so that a
// recovery can tell whether the file changed since.
struct RecoveryHeader
{
    QString path;            // empty for a page never saved
    PageFormat format;
    qint64 fileSize = -1;    // -1 when no file was known
    qint64 fileMtimeNs = 0;  // nanoseconds since the epoch
    QByteArray fileHash;     // of the file's bytes; empty when no file was known

    friend bool operator==(const RecoveryHeader &, const RecoveryHeader &) = default;
};

// A kept copy read back: everything up to the first record that is torn or damaged.
struct RecoveredPage
{
    bool usable = false;     // a whole snapshot was read; the other fields are then valid
    RecoveryHeader header;
    QByteArray text;
    qint64 anchor = 0;
    qint64 caret = 0;
    qint64 readBytes = 0;    // bytes of the journal that were taken
    qint64 journalBytes = 0; // its whole size
    QString problem;         // why the rest was left; empty when all of it was read
};

namespace recovery {

// The folder of kept copies: $XDG_STATE_HOME/zantry/recovery, by default
// ~/.local/state/zantry/recovery (under ~/.qttest when QStandardPaths' test mode is on).
QString defaultFolder();

RecoveredPage readJournal(QByteArrayView bytes);
RecoveredPage readJournalFile(const QString &path);

inline constexpr char JournalSuffix[] = ".journal";
inline constexpr char LockSuffix[] = ".lock";

// The records of a journal, for its writer. A journal is journalStart(), a header record, a
// snapshot record, then edits, carets and new headers in the order they happened.
QByteArray journalStart();
void appendHeaderRecord(QByteArray &out, const RecoveryHeader &header);
void appendEditRecord(QByteArray &out, qint64 position, qint64 removed, QByteArrayView inserted);
void appendCaretRecord(QByteArray &out, qint64 anchor, qint64 caret);
// A snapshot record in three pieces, so that a large text is written as it is, not copied:
// snapshotStart(text.size()), the text, snapshotEnd(text).
QByteArray snapshotStart(qint64 textLength);
QByteArray snapshotEnd(QByteArrayView text);

}
