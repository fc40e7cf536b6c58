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
    for (const Substitution &p : pieces) {
        out.append(document.sliced(kept, p.from - kept));
        out.append(p.bytes);
        kept = p.to;
    }
    out.append(document.sliced(kept));
    return out;
}

namespace {

struct FileOutcome
{
    bool written = false;
    WrittenFile file;
    std::optional<SkippedFile> skipped;
};

FileOutcome replaceInFile(const ReplaceItem &item, const SearchPattern &pattern, const ReplaceText &with,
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
    if (stampOf(bytes) != item.stamp)
        return skip(QStringLiteral("查找之后文件已改动"));
    const DecodedPage page = pagefile::decode(bytes);
    qint64 count = 0;
    const QList<Substitution> pieces = replacementPieces(page.document, pattern, with, item.leftOut, &count);
    if (count == 0)
        return outcome;
    QByteArray written;
    if (!pagefile::encode(applyPieces(page.document, pieces), page.format, &written, &error))
        return skip(pageFileErrorText(error));
    QString reason;
    if (!keepOriginal(original, bytes, &reason))
        return skip(reason);
    if (!pagefile::writeFile(item.path, written, &error)) {
        QFile::remove(original);
        return skip(pageFileErrorText(error));
    }
    outcome.written = true;
    outcome.file = {item.path, original, stampOf(written), count};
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
    // Each atomic save waits for its data to reach the disk; several wait at once. Each thread
    // holds one file at a time.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    const QList<FileOutcome> outcomes = QtConcurrent::blockingMapped<QList<FileOutcome>>(&pool, files, [&](int i) {
        if (stop && stop->load())
            return FileOutcome{};
        const QString original = QStringLiteral("%1/%2").arg(originals).arg(i + 1, 6, 10, QLatin1Char('0'));
        return replaceInFile(plan.at(i), pattern, with, original);
    });
    for (const FileOutcome &o : outcomes) {
        if (o.skipped)
            report.skipped.append(*o.skipped);
        if (o.written) {
            report.replaced += o.file.count;
            report.written.append(o.file);
        }
    }
    return report;
}

QList<SkippedFile> restoreFiles(const QList<WrittenFile> &written)
{
    QList<SkippedFile> skipped;
    for (const WrittenFile &file : written) {
        QByteArray now;
        QByteArray before;
        pagefile::Error error;
        if (!pagefile::readFile(file.path, &now, &error)) {
            skipped.append({file.path, pageFileErrorText(error)});
            continue;
        }
        if (stampOf(now) != file.writtenStamp) {
            skipped.append({file.path, QStringLiteral("替换之后文件又已改动")});
            continue;
        }
        QFile kept(file.original);
        if (!kept.open(QIODevice::ReadOnly)) {
            skipped.append({file.path, QStringLiteral("原文件已不在：%1").arg(kept.errorString())});
            continue;
        }
        before = kept.readAll();
        if (!pagefile::writeFile(file.path, before, &error)) {
            skipped.append({file.path, pageFileErrorText(error)});
            continue;
        }
    }
    return skipped;
}

QString originalsRoot()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + (QStandardPaths::isTestModeEnabled() ? QStringLiteral("/.qttest/state")
                                                                         : QStringLiteral("/.local/state"));
    }
    return state + QStringLiteral("/zantry/replace");
}

QString replaceReportText(const ReplaceReport &report, qint64 openPageCount, int openPages)
{
    const qint64 total = report.replaced + openPageCount;
    const qint64 files = report.written.size() + openPages;
    QString text = QStringLiteral("已替换 %1 处，%2 个文件").arg(total).arg(files);
    if (!report.skipped.isEmpty())
        text += QStringLiteral("；%1 个文件未改动").arg(report.skipped.size());
    return text;
}

} // namespace search
