#pragma once
#include "core/pagefile/pagefile.h"
#include "core/search/matcher.h"
#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <memory>

// Finding a text in the files of a folder and in the pages open in windows, on threads: each
// file read as 打开 reads it, results handed to the window in batches.
namespace search {

inline constexpr const char *DefaultFilePatterns = "*.htm;*.html;*.asp;*.aspx;*.inc;*.css;*.js;*.txt;*.shtml";
// Matches past this many are counted but not listed.
inline constexpr qint64 ListedMatchLimit = 100000;
// A search keeps the text of this many listed lines; the rest are read again when shown
// (describeHits()), as a big search's lines are mostly never looked at.
inline constexpr qint64 DescribedLineLimit = 2000;
// Scintilla's tab width, which the editor keeps.
inline constexpr int EditorTabWidth = 8;

// A page open in a window: searched in its unsaved text instead of its file.
struct OpenPage
{
    QString path;        // empty for a page never saved
    QString title;       // how to name an unsaved page
    QByteArray document; // the editing area's UTF-8
};

// One match as the editor shows it.
struct LineHit
{
    int line = 0;        // 1-based
    int column = 0;      // 1-based, tabs to the editor's tab stops
    qint64 from = 0;     // byte offsets in the document
    qint64 to = 0;
    // The line (or the part of a long line around the match) as the document's UTF-8, and the
    // match's bytes within it: kept as bytes, as most of a big search's lines are never shown.
    QByteArray context;
    int contextFrom = 0;
    int contextLength = 0;

    // The line as the list shows it, and where the match is in it (in QString units).
    QString text(int *markFrom = nullptr, int *markLength = nullptr) const;
};

struct FileResult
{
    QString path;
    bool openPage = false;  // found in a window's unsaved text
    QString title;          // open pages never saved: their name in the list
    qint64 count = 0;       // every match, also those past the listed limit
    QList<LineHit> hits;    // the listed ones
    qsizetype describedHits = 0; // the first this many hits have their line's text
    PageFormat format;
    quint64 stamp = 0;      // fingerprint of the bytes searched, to see later changes
};

struct Unreadable
{
    QString path;
    QString reason;
};

struct SearchSummary
{
    qint64 matches = 0;
    qint64 files = 0;        // files with a match
    qint64 searched = 0;
    qint64 binary = 0;       // skipped as binary
    QList<Unreadable> unreadable;
    bool capped = false;     // more matches than are listed
    bool stopped = false;
};

struct SearchRequest
{
    QString text;
    MatchOptions options;
    QString folder;          // empty: the open pages alone
    QString filePatterns = QString::fromLatin1(DefaultFilePatterns);
    QList<OpenPage> openPages;
};

// The fingerprint a file's or page's bytes are compared by.
quint64 stampOf(QByteArrayView bytes);

// Reads a file as 打开 reads it. Returns false for a binary file (NUL bytes in its first
// 8 KiB and bytes that do not decode) with `binary` set, or for a file that cannot be read with
// the reason in `reason`.
bool readForSearch(const QString &path, DecodedPage *page, quint64 *stamp, bool *binary, QString *reason);

// The buffers a thread reads files into, kept from file to file so that a search of many files
// allocates almost nothing per file.
struct ReadBuffers
{
    QByteArray bytes;   // the file
    QByteArray decoded; // its document when it is not UTF-8
};
// As above, the document left in `buffers` (or viewing them) until the next file.
bool readForSearch(const QString &path, ReadBuffers &buffers, pagefile::DecodedView *page, quint64 *stamp, bool *binary,
                   QString *reason);

// The matches of one document as listed lines; `count` gets every match. At most `listLimit`
// are listed (< 0: all), counted in `listed` when it is shared by threads. Stops early,
// returning false, when `stop` turns true. `wellFormed`: the document is known to be valid
// UTF-8 throughout.
// With `described`, shared by threads like `listed`, only the first DescribedLineLimit listed
// hits get their line's text, and `describedHits` how many of this document's leading hits have it.
bool findInDocument(QByteArrayView document, const SearchPattern &pattern, qint64 listLimit, QList<LineHit> *hits,
                    qint64 *count, const std::atomic<bool> *stop = nullptr, std::atomic<qint64> *listed = nullptr,
                    bool wellFormed = false, std::atomic<qint64> *described = nullptr, qsizetype *describedHits = nullptr);

// Gives the hits of a file result that have no text yet their lines, reading the file again.
// False, with the reason, when the file cannot be read or is no longer what was searched.
bool describeHits(FileResult &result, QString *reason);

// The 1-based line and the editor's column of a byte offset in a document.
std::pair<int, int> lineAndColumn(QByteArrayView document, qint64 offset);

// The file names a pattern list ("*.htm;*.html") takes, letter case ignored.
QStringList filePatternList(const QString &patterns);

// One search at a time; start() ends the previous one.
class FileSearch : public QObject
{
    Q_OBJECT
public:
    explicit FileSearch(QObject *parent = nullptr);
    ~FileSearch() override;

    // False when the pattern does not compile (its message in errorString()) or is empty.
    bool start(const SearchRequest &request);
    // Ends the search at once: no result comes after it, finished() comes now.
    void stop();
    bool isRunning() const { return bool(m_job); }
    QString errorString() const { return m_error; }
    const SearchPattern &pattern() const { return m_pattern; }

signals:
    void resultsReady(const QList<search::FileResult> &results);
    void finished(const search::SearchSummary &summary);

private:
    struct Job;
    void deliver();
    void finish(bool stopped);

    std::shared_ptr<Job> m_job;
    // The search's own threads: Qt's global pool also draws the window's images, and a search
    // that held it would stall the window.
    QThreadPool m_pool;
    QList<QFuture<void>> m_workers;
    SearchPattern m_pattern;
    QTimer m_timer;
    QString m_error;
};

} // namespace search

Q_DECLARE_METATYPE(search::FileResult)
Q_DECLARE_METATYPE(search::SearchSummary)
