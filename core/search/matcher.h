#pragma once
#include "core/search/bytefinder.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <utility>

// The search engine on UTF-8 bytes: plain text by memchr/memmem scanning, regular expressions
// by PCRE2's 8-bit library with its JIT, both straight on the page's bytes. A byte that is not
// part of valid UTF-8 (kept raw from an undecodable file) is one character of its own that no
// word or letter matches; `$` matches before CR LF, `.` matches neither CR nor LF.
namespace search {

struct MatchOptions
{
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
    friend bool operator==(const MatchOptions &, const MatchOptions &) = default;
};

// A match [from, to) in byte offsets; groups 0..9 as byte ranges, {-1, -1} when not taking part.
struct Found
{
    qint64 from = -1;
    qint64 to = -1;
    std::array<std::pair<qint64, qint64>, 10> groups{};

    bool found() const { return from >= 0; }
    qint64 length() const { return to - from; }
};

// The search text compiled once; immutable and shared by threads.
class SearchPattern
{
public:
    SearchPattern() = default;
    SearchPattern(const QString &text, const MatchOptions &options);

    bool isEmpty() const { return m_text.isEmpty(); }
    // False for a regular expression that does not compile; errorString() is the engine's message.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const MatchOptions &options() const { return m_options; }
    QString text() const { return m_text; }
    // Whether the matches are found by a regular expression (also plain text whose case folds
    // beyond ASCII).
    bool usesRegex() const { return bool(m_code); }

private:
    friend class Matcher;
    struct Code;
    QString m_text;
    MatchOptions m_options;
    QString m_error;
    QByteArray m_needle;           // plain: the UTF-8 text, folded when case is ignored
    QByteArray m_prefix;           // regex: UTF-8 text every match starts with, or empty
    ByteFinder m_finder;           // the needle, or the prefix
    qsizetype m_anchor = 0;        // plain, case ignored: the needle byte candidates are found by
    quint8 m_anchorOther = 0;      // and its other case (itself when it has none)
    std::shared_ptr<const Code> m_code;
};

// Looks for a pattern in one state of a page (which must stay unchanged meanwhile). Each thread
// uses a matcher of its own. A page holding raw bytes is matched on a copy where each raw byte
// stands as a private-use character, so a regex can match it as any other character.
class Matcher
{
public:
    // `wellFormed`: the page is known to be valid UTF-8 throughout, so it is not looked over
    // for raw bytes.
    Matcher(const SearchPattern &pattern, QByteArrayView page, bool wellFormed = false);
    ~Matcher();
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // The first match starting at or after `from` and ending at or before `end` (< 0: the page's end).
    Found next(qint64 from, qint64 end = -1);
    // Where to look after `match` so that an empty match is not found again (a CR LF is one step).
    qint64 after(const Found &match) const;
    // Every match, front to back.
    qint64 countAll();

    QByteArrayView page() const { return m_page; }
    const SearchPattern &pattern() const { return m_pattern; }

private:
    struct State;
    Found nextPlain(qint64 from, qint64 end) const;
    Found nextRegex(qint64 from, qint64 end);
    bool isWordAround(qint64 from, qint64 to) const;

    SearchPattern m_pattern;
    QByteArrayView m_page;
    bool m_wellFormed = false;
    std::unique_ptr<State> m_state;
};

// What takes the place of a match: plain text, or with a regex `\0`..`\9` for the groups, `\n`,
// `\t` and `\\`; any other backslash stays as it is.
class ReplaceText
{
public:
    ReplaceText() = default;
    ReplaceText(const QString &text, bool regex);
    // Appends the replacement of `match` in `page` to `out`.
    void expand(QByteArrayView page, const Found &match, QByteArray &out) const;
    QByteArray expanded(QByteArrayView page, const Found &match) const;
    // Whether the text uses a group (so each match may get other bytes).
    bool usesGroups() const;

private:
    struct Piece
    {
        QByteArray bytes;
        int group = -1;
    };
    QList<Piece> m_pieces;
};

// One character at `at`: its code point and length. A byte that does not begin valid UTF-8 is
// one character of length 1 with code point RawCharacter + byte.
inline constexpr char32_t RawCharacter = 0x10FF00;
std::pair<char32_t, int> characterAt(QByteArrayView bytes, qint64 at);
// The start of the character that ends at `at` (at > 0).
qint64 characterStartBefore(QByteArrayView bytes, qint64 at);
bool isWordCharacter(char32_t c);
// The offset of the first byte that is not part of valid UTF-8, or -1.
qint64 firstRawByte(QByteArrayView bytes);

} // namespace search
