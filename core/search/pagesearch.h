#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include "core/search/matcher.h"
#include <array>
#include <memory>
#include <utility>

// Finding and replacing in a page's UTF-8 bytes. Offsets are byte offsets into the page.
// Matches begin and end on character boundaries; a byte that is not part of valid UTF-8 (kept
// raw from an undecodable file) counts as one character of its own that no word or letter
// matches, so a search never splits a character and a replacement never touches a byte
// outside the matched text. Line breaks are CR LF, LF or CR: `$` matches before CR LF, `.`
// matches neither CR nor LF.
namespace pagesearch {

using Options = search::MatchOptions;

// A piece of the page [from, to) with the regex groups 0..9 as byte ranges; from < 0: nowhere.
// The engine's own match, shared by the find bar and the search across files.
using Match = search::Found;

// The search text compiled once for a set of options.
class Pattern
{
public:
    Pattern() = default;
    Pattern(const QString &text, const Options &options);

    bool isEmpty() const { return m_text.isEmpty(); }
    // False for a regular expression that does not compile; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const Options &options() const { return m_options; }
    QString text() const { return m_text; }

private:
    friend class Finder;
    QString m_text;
    Options m_options;
    QString m_error;
    search::SearchPattern m_regex;  // the engine's pattern, plain text or regular expression
};

// What takes the place of each match, parsed and expanded as across files.
using Replacement = search::ReplaceText;

// Looks for a pattern in one state of the page. The page must stay unchanged while a finder
// is in use; a regex is matched on the page's own bytes (a page holding raw bytes gets a copy).
class Finder
{
public:
    Finder(const Pattern &pattern, QByteArrayView page);
    ~Finder();
    Finder(const Finder &) = delete;
    Finder &operator=(const Finder &) = delete;

    // The first match that starts at or after `from` and lies within [rangeFrom, rangeTo).
    // A range of rangeTo < 0 means to the end of the page.
    Match next(qint64 from, qint64 rangeFrom = 0, qint64 rangeTo = -1);
    // The last match that starts before `before`, within the range.
    Match previous(qint64 before, qint64 rangeFrom = 0, qint64 rangeTo = -1);
    // Where to look after `match` so that an empty match is not found again.
    qint64 after(const Match &match) const;

    QByteArrayView page() const { return m_page; }
    const Pattern &pattern() const { return m_pattern; }

private:
    Match nextMatch(qint64 from, qint64 rangeTo);

    Pattern m_pattern;
    QByteArrayView m_page;
    std::unique_ptr<search::Matcher> m_matcher;
};

// Where to search from and which way, wrapping at the end of the range.
struct Step
{
    Match match;
    bool wrapped = false;
};
Step findNext(Finder &finder, qint64 from, qint64 rangeFrom = 0, qint64 rangeTo = -1);
Step findPrevious(Finder &finder, qint64 before, qint64 rangeFrom = 0, qint64 rangeTo = -1);

// Every match in a range, handed out in page order a slice of work at a time, so that a long
// walk can share the event loop: counting, marking and replacing all walk this way.
class MatchWalk
{
public:
    MatchWalk(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom = 0, qint64 rangeTo = -1);
    // Hands each match to `onMatch` until every one is handed out or `timer` has run
    // `budgetMs`; true when done.
    template <typename OnMatch>
    bool step(const QElapsedTimer &timer, qint64 budgetMs, OnMatch &&onMatch)
    {
        int sinceCheck = 0;
        while (!m_done) {
            const Match m = m_finder.next(m_position, m_rangeFrom, m_rangeTo);
            if (!m.found()) {
                m_done = true;
                break;
            }
            onMatch(m);
            m_position = m_finder.after(m);
            // The clock is looked at now and then: a match can take less time than reading it.
            if (++sinceCheck == 256) {
                sinceCheck = 0;
                if (timer.elapsed() >= budgetMs)
                    break;
            }
        }
        return m_done;
    }
    bool done() const { return m_done; }
    // Where the walk has got to in the page.
    qint64 position() const { return m_position; }
    QByteArrayView page() const { return m_finder.page(); }

private:
    Finder m_finder;
    qint64 m_rangeFrom;
    qint64 m_rangeTo;
    qint64 m_position;
    bool m_done = false;
};

// Counts every match in a range, a slice of work at a time. Also says which of them starts at
// a given position.
class Counter
{
public:
    Counter(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom = 0, qint64 rangeTo = -1);
    // Works until done or until `timer` has run `budgetMs`; true when every match is counted.
    bool step(const QElapsedTimer &timer, qint64 budgetMs);
    bool done() const { return m_walk.done(); }
    qint64 count() const { return m_starts.size(); }
    // The 1-based index of the match starting at `position`, 0 if none starts there (yet).
    qint64 indexAt(qint64 position) const;

private:
    MatchWalk m_walk;
    QList<qint64> m_starts;
};

// One piece of a replacement: [from, to) of the page the job read becomes `bytes`.
struct ReplacedPiece
{
    qint64 from = 0;
    qint64 to = 0;
    QByteArray bytes;
};

// Replaces every match in a range, a slice at a time. The result is the new text of the spans
// from the first match to the last, in pieces that each cover about `pieceBytes` of the page
// (one piece when pieceBytes < 0), to be put into the page one after the other; the text
// between two pieces stays as it is.
class ReplaceAll
{
public:
    ReplaceAll(const Pattern &pattern, const Replacement &replacement, QByteArrayView page,
               qint64 rangeFrom = 0, qint64 rangeTo = -1, qint64 pieceBytes = -1);
    bool step(const QElapsedTimer &timer, qint64 budgetMs);
    bool done() const { return m_walk.done(); }
    qint64 count() const { return m_count; }
    // Where the search has got to in the page.
    qint64 position() const { return m_walk.position(); }
    // The pieces finished so far, in page order. Once done, the last piece is among them.
    QList<ReplacedPiece> takePieces() { return std::exchange(m_pieces, {}); }

private:
    void closePiece();

    MatchWalk m_walk;
    Replacement m_replacement;
    qint64 m_pieceBytes;
    ReplacedPiece m_open{-1, -1, {}};
    QList<ReplacedPiece> m_pieces;
    qint64 m_count = 0;
};

// Runs a whole replacement at once (tests, small pages): the page as it would be afterwards.
QByteArray replaced(QByteArrayView page, const Pattern &pattern, const Replacement &replacement,
                    qint64 rangeFrom = 0, qint64 rangeTo = -1, qint64 *count = nullptr);

// Decodes one character at `at`: its code point and length in bytes. A byte that does not begin
// valid UTF-8 is one character of length 1 with code point RawBase + byte.
inline constexpr char32_t RawBase = search::RawCharacter;
inline std::pair<char32_t, int> decodeAt(QByteArrayView bytes, qint64 at)
{
    return search::characterAt(bytes, at);
}
// The start of the character that ends at `at` (at > 0).
inline qint64 characterBefore(QByteArrayView bytes, qint64 at)
{
    return search::characterStartBefore(bytes, at);
}

} // namespace pagesearch
