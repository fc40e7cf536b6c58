#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/search/matcher.h"
#include <QChar>
#include <algorithm>
#include <cstring>
#include <pcre2.h>

namespace search {

namespace {

bool isContinuation(quint8 b)
{
    return (b & 0xC0) == 0x80;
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

bool hasRegexSyntax(const QString &text)
{
    for (QChar c : text) {
        if (QStringView(u"\\^$.|?*+()[]{}").contains(c))
            return true;
    }
    return false;
}

// Every ASCII character but letters, digits and `_` escaped: the text stands for itself.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0) {
            out += QStringLiteral("\\x00");
        } else if (u < 0x80 && !c.isLetterOrNumber() && u != '_') {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// A raw byte stands in the regex's copy of the page as this four-byte private-use character.
constexpr int RawWidth = 4;

void appendRaw(QByteArray &out, quint8 b)
{
    const char32_t c = RawCharacter + b;
    out.append(char(0xF0 | (c >> 18)));
    out.append(char(0x80 | ((c >> 12) & 0x3F)));
    out.append(char(0x80 | ((c >> 6) & 0x3F)));
    out.append(char(0x80 | (c & 0x3F)));
}

} // namespace

std::pair<char32_t, int> characterAt(QByteArrayView bytes, qint64 at)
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
        return {RawCharacter + b, 1};
    }
    if (at + length > n)
        return {RawCharacter + b, 1};
    for (int i = 1; i < length; ++i) {
        const quint8 t = p[at + i];
        if (!isContinuation(t))
            return {RawCharacter + b, 1};
        c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {RawCharacter + b, 1};
    return {c, length};
}

qint64 characterStartBefore(QByteArrayView bytes, qint64 at)
{
    if (!isContinuation(quint8(bytes[at - 1])))
        return at - 1;
    for (qint64 s = at - 2; s >= 0 && s >= at - 4; --s) {
        if (!isContinuation(quint8(bytes[s])))
            return characterAt(bytes, s).second == at - s ? s : at - 1;
    }
    return at - 1;
}

bool isWordCharacter(char32_t c)
{
    if (c >= RawCharacter)
        return false;
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing;
}

qint64 firstRawByte(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const qint64 n = bytes.size();
    qint64 at = 0;
    while (at < n) {
        // Eight ASCII bytes at a time.
        if (at + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        if (p[at] < 0x80) {
            ++at;
            continue;
        }
        const auto [c, length] = characterAt(bytes, at);
        if (c >= RawCharacter)
            return at;
        at += length;
    }
    return -1;
}

struct SearchPattern::Code
{
    pcre2_code *code = nullptr;
    pcre2_code *anchored = nullptr; // the same, matching only where it is started; with a prefix
    ~Code()
    {
        pcre2_code_free(code);
        pcre2_code_free(anchored);
    }
};

namespace {

// Characters no case folding reaches: a literal of them is the same bytes in every match.
bool caselessSafe(char16_t c)
{
    if (c < 0x80)
        return !isLetter(char(c));
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// The literal text every match of the expression starts with: its leading characters up to the
// first one with a meaning of its own, less the last one when a quantifier follows it. Empty
// when an alternative could start otherwise.
QByteArray literalPrefix(const QString &text, bool regex, bool caseSensitive)
{
    if (regex && text.contains(u'|'))
        return {};
    QString prefix;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate() || (!caseSensitive && !caselessSafe(c.unicode())))
            break;
        if (regex && QStringView(u"\\^$.|?*+()[]{}").contains(c)) {
            if (QStringView(u"?*+{").contains(c))
                prefix.chop(1);
            break;
        }
        if (c.unicode() == 0)
            break;
        prefix += c;
    }
    const QByteArray bytes = prefix.toUtf8();
    // A single byte is what the engine looks for on its own already.
    return bytes.size() >= 2 ? bytes : QByteArray();
}

// Each thread's room for the JIT, kept for every match the thread runs.
struct JitRoom
{
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *stack = nullptr;

    JitRoom()
    {
        // Patterns that recurse deeply get more room than the JIT's 32 KiB on the machine stack.
        context = pcre2_match_context_create(nullptr);
        stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (context && stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~JitRoom()
    {
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
};

pcre2_match_context *jitContext()
{
    thread_local JitRoom room;
    return room.context;
}

} // namespace

SearchPattern::SearchPattern(const QString &text, const MatchOptions &options) : m_text(text), m_options(options)
{
    if (text.isEmpty())
        return;
    // A regex without special characters is plain text, found far faster on the bytes.
    const bool literal = !options.regex || !hasRegexSyntax(text);
    if (literal && (options.caseSensitive || !hasNonAsciiCase(text))) {
        m_needle = text.toUtf8();
        if (!options.caseSensitive) {
            for (char &c : m_needle)
                c = foldAscii(c);
            // The anchor is the first byte that has no other case, or else the first byte.
            for (qsizetype i = 0; i < m_needle.size(); ++i) {
                if (!isLetter(m_needle[i])) {
                    m_anchor = i;
                    break;
                }
            }
        }
        const char a = m_needle[m_anchor];
        m_anchorOther = quint8(!options.caseSensitive && isLetter(a) ? a - 32 : a);
        if (options.caseSensitive)
            m_finder = ByteFinder(m_needle);
        return;
    }
    // Lines end at CR LF, LF or CR, so `$` never falls between CR and LF.
    const QString verbs = QStringLiteral("(*ANYCRLF)");
    const QString body = options.regex ? text : escaped(text);
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_MULTILINE;
    if (!options.caseSensitive)
        flags |= PCRE2_CASELESS;
    const auto compile = [flags](const QString &pattern, int *error, PCRE2_SIZE *offset) {
        const QByteArray utf8 = pattern.toUtf8();
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()), flags, error,
                             offset, nullptr);
    };
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The text alone must compile: wrapping it could make a broken one look whole ("a)(b").
    pcre2_code *alone = compile(verbs + body, &error, &offset);
    if (!alone) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        const QString withVerbs = verbs + body;
        const qint64 characters =
            QString::fromUtf8(withVerbs.toUtf8().left(qsizetype(offset))).toUcs4().size() - verbs.size();
        m_error = QStringLiteral("%1（第 %2 个字符）")
                      .arg(QString::fromUtf8(reinterpret_cast<const char *>(message)))
                      .arg(std::max<qint64>(0, characters) + 1);
        return;
    }
    auto code = std::make_shared<Code>();
    const QString whole = options.wholeWord ? verbs + QStringLiteral("(?<![\\w])(?:") + body + QStringLiteral(")(?![\\w])")
                                            : verbs + body;
    if (options.wholeWord) {
        pcre2_code_free(alone);
        code->code = compile(whole, &error, &offset);
    } else {
        code->code = alone;
    }
    if (!code->code) {
        m_error = QStringLiteral("?");
        return;
    }
    // Without the JIT (a system that forbids it) the interpreter gives the same matches.
    pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);
    // Matches that all start with the same text are looked for by that text first, far faster
    // than the engine steps through the page, and then tried where it stands.
    m_prefix = literalPrefix(text, options.regex, options.caseSensitive);
    if (!m_prefix.isEmpty()) {
        const QByteArray utf8 = whole.toUtf8();
        code->anchored = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()),
                                       flags | PCRE2_ANCHORED, &error, &offset, nullptr);
        if (code->anchored) {
            pcre2_jit_compile(code->anchored, PCRE2_JIT_COMPLETE);
            m_finder = ByteFinder(m_prefix);
        } else {
            m_prefix.clear();
        }
    }
    m_code = std::move(code);
}

struct Matcher::State
{
    pcre2_match_data *data = nullptr;
    pcre2_match_context *context = nullptr;
    // A page with raw bytes is matched on a copy where each stands as a character.
    bool mapped = false;
    QByteArray copy;
    QList<qint64> raw; // offsets of the page's raw bytes

    ~State() { pcre2_match_data_free(data); }

    qint64 toCopy(qint64 at) const
    {
        if (!mapped)
            return at;
        const qint64 before = std::lower_bound(raw.cbegin(), raw.cend(), at) - raw.cbegin();
        return at + before * (RawWidth - 1);
    }

    qint64 fromCopy(qint64 at) const
    {
        if (!mapped)
            return at;
        // Raw byte i starts at raw[i] + 3 i in the copy.
        qint64 lo = 0;
        qint64 hi = raw.size();
        while (lo < hi) {
            const qint64 mid = (lo + hi) / 2;
            if (raw[mid] + mid * (RawWidth - 1) < at)
                lo = mid + 1;
            else
                hi = mid;
        }
        return at - lo * (RawWidth - 1);
    }
};

Matcher::Matcher(const SearchPattern &pattern, QByteArrayView page, bool wellFormed)
    : m_pattern(pattern), m_page(page), m_wellFormed(wellFormed)
{
}

Matcher::~Matcher() = default;

bool Matcher::isWordAround(qint64 from, qint64 to) const
{
    if (from > 0 && isWordCharacter(characterAt(m_page, characterStartBefore(m_page, from)).first))
        return false;
    if (to < m_page.size() && isWordCharacter(characterAt(m_page, to).first))
        return false;
    return true;
}

Found Matcher::nextPlain(qint64 from, qint64 end) const
{
    const QByteArray &needle = m_pattern.m_needle;
    const qint64 m = needle.size();
    const char *text = m_page.data();
    const bool wholeWord = m_pattern.m_options.wholeWord;
    Found match;
    if (m_pattern.m_options.caseSensitive) {
        for (qint64 at = from; at + m <= end;) {
            const qint64 start = m_pattern.m_finder.find(text, at, end);
            if (start < 0)
                break;
            if (!wholeWord || isWordAround(start, start + m)) {
                match.from = start;
                match.to = start + m;
                return match;
            }
            at = start + 1;
        }
        return match;
    }
    // Candidates are found by the anchor byte with memchr (both of its cases when it is a letter),
    // then checked whole.
    const qint64 anchor = m_pattern.m_anchor;
    const char a1 = needle[anchor];
    const char a2 = char(m_pattern.m_anchorOther);
    const bool twoCases = a1 != a2;
    qint64 next1 = -1;
    qint64 next2 = -1;
    for (qint64 at = from; at + m <= end;) {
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
        while (i < m && foldAscii(text[start + i]) == needle[i])
            ++i;
        if (i == m && (!wholeWord || isWordAround(start, start + m))) {
            match.from = start;
            match.to = start + m;
            return match;
        }
        at = start + 1;
    }
    return match;
}

Found Matcher::nextRegex(qint64 from, qint64 end)
{
    if (!m_state) {
        m_state = std::make_unique<State>();
        const qint64 firstRaw = m_wellFormed ? -1 : firstRawByte(m_page);
        if (firstRaw >= 0) {
            State &s = *m_state;
            s.mapped = true;
            s.copy.reserve(m_page.size() + 64);
            s.copy.append(m_page.first(firstRaw));
            for (qint64 at = firstRaw; at < m_page.size();) {
                const auto [c, length] = characterAt(m_page, at);
                if (c >= RawCharacter) {
                    s.raw.append(at);
                    appendRaw(s.copy, quint8(m_page[at]));
                } else {
                    s.copy.append(m_page.sliced(at, length));
                }
                at += length;
            }
        }
        m_state->data = pcre2_match_data_create_from_pattern(m_pattern.m_code->code, nullptr);
        m_state->context = jitContext();
    }
    State &s = *m_state;
    // A search from inside a character starts at the next one.
    if (from > 0 && from < m_page.size() && isContinuation(quint8(m_page[from]))) {
        const qint64 start = characterStartBefore(m_page, from + 1);
        if (start < from)
            from = start + characterAt(m_page, start).second;
    }
    const QByteArrayView subject = s.mapped ? QByteArrayView(s.copy) : m_page;
    const qint64 subjectEnd = end >= m_page.size() ? subject.size() : s.toCopy(end);
    const qint64 start = s.toCopy(from);
    if (start > subjectEnd)
        return {};
    const auto *subjectBytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = 0;
    const QByteArray &prefix = m_pattern.m_prefix;
    if (prefix.isEmpty()) {
        rc = pcre2_match(m_pattern.m_code->code, subjectBytes, PCRE2_SIZE(subjectEnd), PCRE2_SIZE(start), 0, s.data,
                         s.context);
    } else {
        // Every match starts where the prefix stands, so trying those places in order finds the
        // same first match the engine would.
        for (qint64 at = start;;) {
            const qint64 candidate = m_pattern.m_finder.find(subject.data(), at, subjectEnd);
            if (candidate < 0)
                return {};
            rc = pcre2_match(m_pattern.m_code->anchored, subjectBytes, PCRE2_SIZE(subjectEnd), PCRE2_SIZE(candidate), 0,
                             s.data, s.context);
            if (rc != PCRE2_ERROR_NOMATCH)
                break;
            at = candidate + 1;
        }
    }
    if (rc <= 0)
        return {};
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(s.data);
    Found match;
    match.from = s.fromCopy(qint64(ovector[0]));
    match.to = s.fromCopy(qint64(ovector[1]));
    match.groups[0] = {match.from, match.to};
    const int groups = std::min<int>(9, int(pcre2_get_ovector_count(s.data)) - 1);
    for (int g = 1; g < 10; ++g) {
        if (g > groups || g >= rc || ovector[2 * g] == PCRE2_UNSET) {
            match.groups[g] = {-1, -1};
            continue;
        }
        match.groups[g] = {s.fromCopy(qint64(ovector[2 * g])), s.fromCopy(qint64(ovector[2 * g + 1]))};
    }
    return match;
}

Found Matcher::next(qint64 from, qint64 end)
{
    end = end < 0 ? m_page.size() : std::min<qint64>(end, m_page.size());
    from = std::max<qint64>(from, 0);
    if (m_pattern.isEmpty() || !m_pattern.isValid() || from > end)
        return {};
    if (m_pattern.m_code)
        return nextRegex(from, end);
    Found match = nextPlain(from, end);
    if (match.found())
        match.groups[0] = {match.from, match.to};
    for (int g = 1; g < 10; ++g)
        match.groups[g] = {-1, -1};
    return match;
}

qint64 Matcher::after(const Found &match) const
{
    if (match.to > match.from)
        return match.to;
    if (match.to >= m_page.size())
        return m_page.size() + 1;
    if (m_page[match.to] == '\r' && match.to + 1 < m_page.size() && m_page[match.to + 1] == '\n')
        return match.to + 2;
    return match.to + characterAt(m_page, match.to).second;
}

qint64 Matcher::countAll()
{
    qint64 count = 0;
    for (qint64 at = 0;;) {
        const Found m = next(at);
        if (!m.found())
            return count;
        ++count;
        at = after(m);
    }
}

ReplaceText::ReplaceText(const QString &text, bool regex)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            m_pieces.append({literal, -1});
        literal.clear();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (!regex || c != '\\' || i + 1 == bytes.size()) {
            literal.append(c);
            continue;
        }
        const char e = bytes[i + 1];
        if (e >= '0' && e <= '9') {
            flush();
            m_pieces.append({QByteArray(), e - '0'});
        } else if (e == 'n') {
            literal.append('\n');
        } else if (e == 't') {
            literal.append('\t');
        } else if (e == '\\') {
            literal.append('\\');
        } else {
            literal.append(c);
            literal.append(e);
        }
        ++i;
    }
    flush();
}

void ReplaceText::expand(QByteArrayView page, const Found &match, QByteArray &out) const
{
    for (const Piece &piece : m_pieces) {
        if (piece.group < 0) {
            out.append(piece.bytes);
            continue;
        }
        const auto [from, to] = piece.group == 0 ? std::pair{match.from, match.to} : match.groups[piece.group];
        if (from >= 0 && to >= from)
            out.append(page.sliced(from, to - from));
    }
}

QByteArray ReplaceText::expanded(QByteArrayView page, const Found &match) const
{
    QByteArray out;
    expand(page, match, out);
    return out;
}

bool ReplaceText::usesGroups() const
{
    return std::any_of(m_pieces.cbegin(), m_pieces.cend(), [](const Piece &p) { return p.group >= 0; });
}

} // namespace search
