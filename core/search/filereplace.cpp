/*
 * Carries out one replacement across many files in two phases, and can put it back.
 * replacementPieces finds each match outside the left-out lines and applyPieces splices the
 * replacements in. stageReplacement reads one file, checks it against the search's stamp, encodes
 * the result in the file's own format, keeps the original and stages the new bytes beside the
 * file. replaceInFiles runs that on a pool, then syncs every staged file, then renames them one by
 * one; restoreFiles takes the same three steps with the kept originals.
 */
#include "core/search/filereplace.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/pagefilemessages.h"
#include "core/search/filesearch.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>
#include <optional>

namespace search {

namespace {

// Counts lines front to back as the editor does: CR LF, LF and CR each end one.
class LineTracker
{
public:
    explicit LineTracker(QByteArrayView doc) : m_doc(doc) {}
    int lineAt(qint64 offset)
    {
        const char *p = m_doc.data();
        for (; m_at < offset; ++m_at) {
            if (p[m_at] == '\n' || (p[m_at] == '\r' && (m_at + 1 >= m_doc.size() || p[m_at + 1] != '\n')))
                ++m_line;
        }
        return m_line;
    }

private:
    QByteArrayView m_doc;
    qint64 m_at = 0;
    int m_line = 1;
};

// Writes the bytes as read, before any change, to `file`; on a failed open, write or flush the
// partial copy is removed and `reason` set, which must not be null.
bool keepOriginal(const QString &file, QByteArrayView bytes, QString *reason)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes.data(), bytes.size()) != bytes.size()
        || !out.flush()) {
        *reason = QStringLiteral("无法保留原文件：%1").arg(out.errorString());
        out.remove();
        return false;
    }
    return true;
}

} // namespace

QList<Substitution> replacementPieces(QByteArrayView document, const SearchPattern &pattern, const ReplaceText &with,
                                      const QSet<int> &leftOut, qint64 *count)
{
    QList<Substitution> pieces;
    Matcher matcher(pattern, document);
    LineTracker lines(document);
    *count = 0;
    // Each match moves `at` past itself even when its line is left out; the line checked is that
    // of the match's first byte, and matches arrive front to back as lineAt needs.
    for (qint64 at = 0;;) {
        const Found m = matcher.next(at);
        if (!m.found())
            break;
        at = matcher.after(m);
        if (!leftOut.isEmpty() && leftOut.contains(lines.lineAt(m.from)))
            continue;
        Substitution piece{m.from, m.to, {}};
        with.expand(document, m, piece.bytes);
        pieces.append(std::move(piece));
        ++*count;
    }
    return pieces;
}

QByteArray applyPieces(QByteArrayView document, const QList<Substitution> &pieces)
{
    QByteArray out;
    out.reserve(document.size());
    qint64 kept = 0;
    // Pieces must be in rising order and must not overlap. For "abcd" and one piece {1, 3, "X"}:
    // "a" is copied, then "X", kept becomes 3, and the tail "d" gives "aXd".
    for (const Substitution &p : pieces) {
        out.append(document.sliced(kept, p.from - kept));
        out.append(p.bytes);
        kept = p.to;
    }
    out.append(document.sliced(kept));
    return out;
}

namespace {

// staged is true only while file holds new bytes and an original is kept; skipped set means the
// file is reported and left as it was.
struct FileOutcome
{
    bool staged = false;
    pagefile::StagedFile file;   // the new bytes, waiting beside the file
    WrittenFile written;
    std::optional<SkippedFile> skipped;
};

// Reads, replaces and stages one file; nothing on disk changes yet but the original kept and a
// temporary file beside the target.
FileOutcome stageReplacement(const ReplaceItem &item, const SearchPattern &pattern, const ReplaceText &with,
                             const QString &original)
{
    FileOutcome outcome;
    const auto skip = [&](const QString &reason) {
        outcome.skipped = SkippedFile{item.path, reason};
        return outcome;
    };
    QByteArray bytes;
    pagefile::Error error;
    if (!pagefile::readFile(item.path, &bytes, &error))
        return skip(pageFileErrorText(error));
    // The stamp is over the raw bytes on disk, as the search took it, so any change since skips
    // the file.
    if (stampOf(bytes) != item.stamp)
        return skip(QStringLiteral("查找之后文件已改动"));
    QByteArray storage;
    const pagefile::DecodedView page = pagefile::decodeView(bytes, storage);
    qint64 count = 0;
    const QList<Substitution> pieces = replacementPieces(page.document, pattern, with, item.leftOut, &count);
    // Nothing left to replace: neither staged nor skipped, so the file is missing from the report
    // and no original is kept.
    if (count == 0)
        return outcome;
    QByteArray written;
    if (!pagefile::encode(applyPieces(page.document, pieces), page.format, &written, &error))
        return skip(pageFileErrorText(error));
    QString reason;
    // The original is kept before staging so that every staged file can be put back; if staging
    // then fails the kept copy is removed again.
    if (!keepOriginal(original, bytes, &reason))
        return skip(reason);
    if (!pagefile::stageFile(item.path, written, &outcome.file, &error)) {
        QFile::remove(original);
        return skip(pageFileErrorText(error));
    }
    outcome.staged = true;
    outcome.written = {item.path, original, stampOf(written), count};
    return outcome;
}

} // namespace

ReplaceReport replaceInFiles(const QList<ReplaceItem> &plan, const SearchPattern &pattern, const ReplaceText &with,
                             const QString &originals, const std::atomic<bool> *stop)
{
    ReplaceReport report;
    QDir().mkpath(originals);
    QList<int> files;
    for (int i = 0; i < plan.size(); ++i) {
        if (!plan.at(i).openPage)
            files.append(i);
    }
    const auto stopped = [stop] { return stop && stop->load(); };
    // First every file's new bytes go beside it, on threads, without waiting for the disk; then
    // one wait for all; only then are they renamed over the files. A failure or 停止 before the
    // renames leaves every file as it was.
    QThreadPool pool;
    // More threads than cores: a file read back from disk or a full write queue then holds one
    // thread while the others go on.
    pool.setMaxThreadCount(8);
    QList<FileOutcome> outcomes = QtConcurrent::blockingMapped<QList<FileOutcome>>(&pool, files, [&](int i) {
        // Once stopped, the rest come back empty: not staged, not skipped, and so absent from the
        // report.
        if (stopped())
            return FileOutcome{};
        // Originals are named by the item's place in the plan, counted from 1 and padded to six
        // digits: the item at i == 4 is kept as 000005.
        const QString original = QStringLiteral("%1/%2").arg(originals).arg(i + 1, 6, 10, QLatin1Char('0'));
        return stageReplacement(plan.at(i), pattern, with, original);
    });
    // Undoes one staged file: its temporary file and its kept original both go.
    const auto drop = [](FileOutcome &o) {
        pagefile::discardStaged(o.file);
        QFile::remove(o.written.original);
        o.staged = false;
    };
    const bool anyStaged = std::any_of(outcomes.cbegin(), outcomes.cend(), [](const FileOutcome &o) { return o.staged; });
    if (!stopped() && anyStaged) {
        // The writes were started as each file was made; these syncs wait for them together.
        QtConcurrent::blockingMap(&pool, outcomes, [&](FileOutcome &o) {
            pagefile::Error error;
            // A file whose bytes could not be synced is dropped and listed, while the others still
            // go ahead.
            if (o.staged && !stopped() && !pagefile::syncStaged(o.file, &error)) {
                drop(o);
                o.skipped = SkippedFile{o.written.path, pageFileErrorText(error)};
            }
        });
    }
    QList<pagefile::StagedFile> committed;
    for (FileOutcome &o : outcomes) {
        // Stop is checked again before each rename: files renamed already stay replaced, and each
        // staged file after the stop is dropped, so the report counts only what was written.
        if (o.staged && stopped()) {
            drop(o);
            report.stopped = true;
        }
        if (o.staged) {
            pagefile::Error error;
            if (pagefile::commitStaged(o.file, &error)) {
                committed.append(o.file);
                report.replaced += o.written.count;
                report.written.append(o.written);
            } else {
                drop(o);
                o.skipped = SkippedFile{o.written.path, pageFileErrorText(error)};
            }
        }
        if (o.skipped)
            report.skipped.append(*o.skipped);
    }
    // A stop that came after the last rename, or with nothing staged, still marks the report.
    if (stopped())
        report.stopped = true;
    // The folders of the renamed files are synced once, after all renames, rather than once per
    // file.
    pagefile::syncFolders(committed);
    return report;
}

QList<SkippedFile> restoreFiles(const QList<WrittenFile> &written)
{
    struct Restore
    {
        // Points into `written`, which outlives the pool's work since blockingMap returns only
        // when every item is done.
        const WrittenFile *file = nullptr;
        pagefile::StagedFile staged;
        bool isStaged = false;
        std::optional<SkippedFile> skipped;
    };
    QList<Restore> restores;
    restores.reserve(written.size());
    for (const WrittenFile &file : written)
        restores.append({&file, {}, false, std::nullopt});
    // As the replacement was written: every original goes beside its file first, then one wait
    // for the disk, then the renames.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // There is no stop here: each file is checked, read from its kept original and staged, or
    // skipped with the reason.
    QtConcurrent::blockingMap(&pool, restores, [](Restore &r) {
        const WrittenFile &file = *r.file;
        QByteArray now;
        pagefile::Error error;
        if (!pagefile::readFile(file.path, &now, &error)) {
            r.skipped = SkippedFile{file.path, pageFileErrorText(error)};
            return;
        }
        // Only a file still holding exactly the replaced bytes is put back; any edit since leaves
        // it alone.
        if (stampOf(now) != file.writtenStamp) {
            r.skipped = SkippedFile{file.path, QStringLiteral("替换之后文件又已改动")};
            return;
        }
        QFile kept(file.original);
        if (!kept.open(QIODevice::ReadOnly)) {
            r.skipped = SkippedFile{file.path, QStringLiteral("原文件已不在：%1").arg(kept.errorString())};
            return;
        }
        const QByteArray before = kept.readAll();
        if (kept.error() != QFileDevice::NoError) {
            r.skipped = SkippedFile{file.path, QStringLiteral("原文件读不出：%1").arg(kept.errorString())};
            return;
        }
        if (!pagefile::stageFile(file.path, before, &r.staged, &error)) {
            r.skipped = SkippedFile{file.path, pageFileErrorText(error)};
            return;
        }
        r.isStaged = true;
    });
    QtConcurrent::blockingMap(&pool, restores, [](Restore &r) {
        pagefile::Error error;
        if (r.isStaged && !pagefile::syncStaged(r.staged, &error)) {
            pagefile::discardStaged(r.staged);
            r.isStaged = false;
            r.skipped = SkippedFile{r.file->path, pageFileErrorText(error)};
        }
    });
    QList<SkippedFile> skipped;
    QList<pagefile::StagedFile> committed;
    for (Restore &r : restores) {
        pagefile::Error error;
        if (r.isStaged) {
            if (pagefile::commitStaged(r.staged, &error)) {
                committed.append(r.staged);
            } else {
                // A failed rename discards that file's staged copy and lists the file.
                pagefile::discardStaged(r.staged);
                r.skipped = SkippedFile{r.file->path, pageFileErrorText(error)};
            }
        }
        if (r.skipped)
            skipped.append(*r.skipped);
    }
    pagefile::syncFolders(committed);
    return skipped;
}

QString originalsRoot()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask, and the
    // home-folder fallback is used instead.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + (QStandardPaths::isTestModeEnabled() ? QStringLiteral("/.qttest/state")
                                                                         : QStringLiteral("/.local/state"));
    }
    return state + QStringLiteral("/zantry/replace");
}

QString replaceReportText(const ReplaceReport &report, qint64 openPageCount, int openPages)
{
    // Open pages are replaced by the window, so their counts come from the caller and are added
    // in: 5 replacements in 2 written files plus 3 in 1 open page read 已替换 8 处，3 个文件.
    const qint64 total = report.replaced + openPageCount;
    const qint64 files = report.written.size() + openPages;
    QString text = QStringLiteral("已替换 %1 处，%2 个文件").arg(total).arg(files);
    if (!report.skipped.isEmpty())
        text += QStringLiteral("；%1 个文件未改动").arg(report.skipped.size());
    if (report.stopped)
        text += QStringLiteral("；已停止");
    return text;
}

} // namespace search
