#include "core/search/pagesearch.h"
#include <QChar>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace pagesearch {

namespace {

bool isContinuation(quint8 b)
{
    return (b & 0xC0) == 0x80;
}

bool isWordCharacter(char32_t c)
{
    if (c >= RawBase)
        return false;
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing;
}

// Whether case folding of this text needs more than ASCII: a cased letter beyond ASCII.
bool hasNonAsciiCase(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        if (c >= 0x80 && (QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::toCaseFolded(c) != c))
            return true;
    }
    return false;
}

qint64 endOf(QByteArrayView page, qint64 rangeTo)
{
    return rangeTo < 0 ? page.size() : std::min<qint64>(rangeTo, page.size());
}

} // namespace

std::pair<char32_t, int> decodeAt(QByteArrayView bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const qint64 n = bytes.size();
    const quint8 b = p[at];
    if (b < 0x80)
        return {b, 1};
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07, least = 0x10000;
    } else {
        return {RawBase + b, 1};
    }
    if (at + length > n)
        return {RawBase + b, 1};
    for (int i = 1; i < length; ++i) {
        const quint8 t = p[at + i];
        if (!isContinuation(t))
            return {RawBase + b, 1};
        c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {RawBase + b, 1};
    return {c, length};
}

qint64 characterBefore(QByteArrayView bytes, qint64 at)
{
    if (!isContinuation(quint8(bytes[at - 1])))
        return at - 1;
    for (qint64 s = at - 2; s >= 0 && s >= at - 4; --s) {
        if (!isContinuation(quint8(bytes[s])))
            return decodeAt(bytes, s).second == at - s ? s : at - 1;
    }
    return at - 1;
}

Pattern::Pattern(const QString &text, const Options &options) : m_text(text), m_options(options)
{
    if (text.isEmpty())
        return;
    // A regex without special characters is plain text, found far faster on the bytes.
    static const QRegularExpression special(QStringLiteral("[\\\\^$.|?*+()\\[\\]{}]"));
    const bool literal = !options.regex || !text.contains(special);
    m_bytesOnly = literal && (options.caseSensitive || !hasNonAsciiCase(text));
    if (m_bytesOnly) {
        for (int b = 0; b < 256; ++b)
            m_fold[b] = quint8((!options.caseSensitive && b >= 'A' && b <= 'Z') ? b + 32 : b);
        m_needle = text.toUtf8();
        for (char &c : m_needle)
            c = char(m_fold[quint8(c)]);
        // The anchor is the first byte that has no other case, or else the first byte.
        const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        m_anchor = 0;
        if (!options.caseSensitive) {
            for (qsizetype i = 0; i < m_needle.size(); ++i) {
                if (!isLetter(m_needle[i])) {
                    m_anchor = i;
                    break;
                }
            }
        }
        const char a = m_needle[m_anchor];
        m_anchorOther = quint8(!options.caseSensitive && isLetter(a) ? a - 32 : a);
        return;
    }
    // The engine compiles it with PCRE2 on the page's UTF-8.
    m_regex = search::SearchPattern(text, options);
    m_error = m_regex.errorString();
}

Finder::Finder(const Pattern &pattern, QByteArrayView page) : m_pattern(pattern), m_page(page) {}

Finder::~Finder() = default;

bool Finder::isWordAround(qint64 from, qint64 to) const
{
    if (from > 0 && isWordCharacter(decodeAt(m_page, characterBefore(m_page, from)).first))
        return false;
    if (to < m_page.size() && isWordCharacter(decodeAt(m_page, to).first))
        return false;
    return true;
}

Match Finder::nextBytes(qint64 from, qint64 end) const
{
    const QByteArray &needle = m_pattern.m_needle;
    const qint64 m = needle.size();
    const char *text = m_page.data();
    const auto &fold = m_pattern.m_fold;
    // Candidates are found by the anchor byte with memchr (both of its cases when it is a
    // letter and case is ignored), then checked whole.
    const qint64 anchor = m_pattern.m_anchor;
    const char a1 = needle[anchor];
    const char a2 = char(m_pattern.m_anchorOther);
    const bool twoCases = a1 != a2;
    qint64 next1 = -1;
    qint64 next2 = -1;
    qint64 at = from;
    while (at + m <= end) {
        const qint64 scanFrom = at + anchor;
        const qint64 scanEnd = end - (m - 1 - anchor);
        if (next1 < scanFrom) {
            const void *p = std::memchr(text + scanFrom, a1, size_t(scanEnd - scanFrom));
            next1 = p ? static_cast<const char *>(p) - text : scanEnd;
        }
        qint64 hit = next1;
        if (twoCases) {
            if (next2 < scanFrom) {
                const void *p = std::memchr(text + scanFrom, a2, size_t(scanEnd - scanFrom));
                next2 = p ? static_cast<const char *>(p) - text : scanEnd;
            }
            hit = std::min(next1, next2);
        }
        if (hit >= scanEnd)
            break;
        const qint64 start = hit - anchor;
        qint64 i = 0;
        while (i < m && char(fold[quint8(text[start + i])]) == needle[i])
            ++i;
        if (i == m && (!m_pattern.m_options.wholeWord || isWordAround(start, start + m))) {
            Match match;
            match.from = start;
            match.to = start + m;
            return match;
        }
        at = start + 1;
    }
    return {};
}

Match Finder::nextRegex(qint64 from, qint64 end)
{
    if (!m_matcher)
        m_matcher = std::make_unique<search::Matcher>(m_pattern.m_regex, m_page);
    return m_matcher->next(from, end);
}

Match Finder::next(qint64 from, qint64 rangeFrom, qint64 rangeTo)
{
    const qint64 end = endOf(m_page, rangeTo);
    from = std::max(from, rangeFrom);
    if (m_pattern.isEmpty() || !m_pattern.isValid() || from > end)
        return {};
    if (m_pattern.m_bytesOnly) {
        Match match = nextBytes(from, end);
        if (match.found())
            match.groups[0] = {match.from, match.to};
        for (int g = 1; g < 10; ++g)
            match.groups[g] = {-1, -1};
        return match;
    }
    return nextRegex(from, end);
}

qint64 Finder::after(const Match &match) const
{
    if (match.to > match.from)
        return match.to;
    if (match.to >= m_page.size())
        return m_page.size() + 1;
    // An empty match moves on by one character, and a CR LF is one.
    if (m_page[match.to] == '\r' && match.to + 1 < m_page.size() && m_page[match.to + 1] == '\n')
        return match.to + 2;
    return match.to + decodeAt(m_page, match.to).second;
}

Match Finder::previous(qint64 before, qint64 rangeFrom, qint64 rangeTo)
{
    const qint64 rangeEnd = endOf(m_page, rangeTo);
    const qint64 end = std::min(before, rangeEnd);
    // Looks back through windows that grow, so a match just before costs little on a long page.
    qint64 window = 4096;
    qint64 start = end;
    while (start > rangeFrom || start == end) {
        start = std::max(rangeFrom, end - window);
        // Starting inside a character would look for matches that no search from the front finds.
        while (start > rangeFrom && start < m_page.size() && isContinuation(quint8(m_page[start])))
            --start;
        Match best;
        for (qint64 at = start; at <= end;) {
            const Match m = next(at, rangeFrom, rangeEnd);
            if (!m.found() || m.from >= before)
                break;
            best = m;
            at = after(m);
        }
        if (best.found() || start <= rangeFrom)
            return best;
        window *= 4;
    }
    return {};
}

Step findNext(Finder &finder, qint64 from, qint64 rangeFrom, qint64 rangeTo)
{
    Step step;
    step.match = finder.next(from, rangeFrom, rangeTo);
    if (!step.match.found() && from > rangeFrom) {
        step.match = finder.next(rangeFrom, rangeFrom, rangeTo);
        step.wrapped = step.match.found();
    }
    return step;
}

Step findPrevious(Finder &finder, qint64 before, qint64 rangeFrom, qint64 rangeTo)
{
    Step step;
    step.match = finder.previous(before, rangeFrom, rangeTo);
    const qint64 end = endOf(finder.page(), rangeTo);
    if (!step.match.found() && before < end) {
        step.match = finder.previous(end + 1, rangeFrom, rangeTo);
        step.wrapped = step.match.found();
    }
    return step;
}

MatchWalk::MatchWalk(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom, qint64 rangeTo)
    : m_finder(pattern, page), m_rangeFrom(rangeFrom), m_rangeTo(rangeTo), m_position(rangeFrom)
{
    m_done = pattern.isEmpty() || !pattern.isValid();
}

Counter::Counter(const Pattern &pattern, QByteArrayView page, qint64 rangeFrom, qint64 rangeTo)
    : m_walk(pattern, page, rangeFrom, rangeTo)
{
}

bool Counter::step(const QElapsedTimer &timer, qint64 budgetMs)
{
    return m_walk.step(timer, budgetMs, [this](const Match &m) { m_starts.append(m.from); });
}

qint64 Counter::indexAt(qint64 position) const
{
    const auto it = std::lower_bound(m_starts.cbegin(), m_starts.cend(), position);
    return it != m_starts.cend() && *it == position ? it - m_starts.cbegin() + 1 : 0;
}

ReplaceAll::ReplaceAll(const Pattern &pattern, const Replacement &replacement, QByteArrayView page,
                       qint64 rangeFrom, qint64 rangeTo, qint64 pieceBytes)
    : m_walk(pattern, page, rangeFrom, rangeTo), m_replacement(replacement), m_pieceBytes(pieceBytes)
{
}

void ReplaceAll::closePiece()
{
    if (m_open.from < 0)
        return;
    m_pieces.append(std::exchange(m_open, {-1, -1, {}}));
}

bool ReplaceAll::step(const QElapsedTimer &timer, qint64 budgetMs)
{
    const QByteArrayView page = m_walk.page();
    const bool done = m_walk.step(timer, budgetMs, [&](const Match &m) {
        if (m_open.from < 0) {
            m_open.from = m.from;
            const qint64 rest = page.size() - m.from;
            m_open.bytes.reserve(m_pieceBytes < 0 ? rest : std::min(rest, m_pieceBytes + m_pieceBytes / 8));
        } else {
            m_open.bytes.append(page.sliced(m_open.to, m.from - m_open.to));
        }
        m_replacement.expand(page, m, m_open.bytes);
        m_open.to = m.to;
        ++m_count;
        if (m_pieceBytes >= 0 && m_open.to - m_open.from >= m_pieceBytes)
            closePiece();
    });
    if (done)
        closePiece();
    return done;
}

QByteArray replaced(QByteArrayView page, const Pattern &pattern, const Replacement &replacement,
                    qint64 rangeFrom, qint64 rangeTo, qint64 *count)
{
    ReplaceAll job(pattern, replacement, page, rangeFrom, rangeTo);
    QElapsedTimer timer;
    timer.start();
    while (!job.step(timer, 1000000)) {
    }
    if (count)
        *count = job.count();
    QByteArray out;
    qint64 at = 0;
    for (const ReplacedPiece &piece : job.takePieces()) {
        out.append(page.sliced(at, piece.from - at));
        out.append(piece.bytes);
        at = piece.to;
    }
    out.append(page.sliced(at));
    return out;
}

} // namespace pagesearch
