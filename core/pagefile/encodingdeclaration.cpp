/*
 * Finds charset declarations in the first DeclarationScanBytes of a page, ignoring ASCII case.
 * declaredCharset returns the first label that a leading @charset, a <meta>, an XML declaration or
 * an ASP <%@ codepage %> gives. charsetDeclarations instead collects every <meta> and ASP value
 * with its byte range in the page, so that the values can be rewritten. Both walk the '<'
 * positions the same way: they jump past HTML comments and stop at a comment or tag that the
 * scanned head leaves unclosed. Both read values through valueRangeAfter.
 */
#include "core/pagefile/encodingdeclaration.h"
#include <algorithm>
#include <array>
#include <utility>

namespace pagefile {
namespace {

// One row of CodePages: an ASP code page number and the lowercase label charsetForCodePage gives
// for it.
struct CodePageCharset
{
    int codePage;
    const char *charset;
};

// ASP code pages of ASCII-compatible encodings; UTF-16 and UTF-7 pages are left out because
// a page that could be read to find the directive is not in either of them.
constexpr std::array CodePages = {
    CodePageCharset{.codePage = 65001, .charset = "utf-8"},
    CodePageCharset{.codePage = 54936, .charset = "gb18030"},
    CodePageCharset{.codePage = 936, .charset = "gbk"},
    CodePageCharset{.codePage = 20936, .charset = "gb2312"},
    CodePageCharset{.codePage = 950, .charset = "big5"},
    CodePageCharset{.codePage = 932, .charset = "shift_jis"},
    CodePageCharset{.codePage = 949, .charset = "windows-949"},
    CodePageCharset{.codePage = 51949, .charset = "euc-kr"},
    CodePageCharset{.codePage = 20932, .charset = "euc-jp"},
    CodePageCharset{.codePage = 51932, .charset = "euc-jp"},
    CodePageCharset{.codePage = 874, .charset = "windows-874"},
    CodePageCharset{.codePage = 1250, .charset = "windows-1250"},
    CodePageCharset{.codePage = 1251, .charset = "windows-1251"},
    CodePageCharset{.codePage = 1252, .charset = "windows-1252"},
    CodePageCharset{.codePage = 1253, .charset = "windows-1253"},
    CodePageCharset{.codePage = 1254, .charset = "windows-1254"},
    CodePageCharset{.codePage = 1255, .charset = "windows-1255"},
    CodePageCharset{.codePage = 1256, .charset = "windows-1256"},
    CodePageCharset{.codePage = 1257, .charset = "windows-1257"},
    CodePageCharset{.codePage = 1258, .charset = "windows-1258"},
    CodePageCharset{.codePage = 20866, .charset = "koi8-r"},
    CodePageCharset{.codePage = 21866, .charset = "koi8-u"},
    CodePageCharset{.codePage = 28591, .charset = "iso-8859-1"},
    CodePageCharset{.codePage = 28592, .charset = "iso-8859-2"},
    CodePageCharset{.codePage = 28593, .charset = "iso-8859-3"},
    CodePageCharset{.codePage = 28594, .charset = "iso-8859-4"},
    CodePageCharset{.codePage = 28595, .charset = "iso-8859-5"},
    CodePageCharset{.codePage = 28596, .charset = "iso-8859-6"},
    CodePageCharset{.codePage = 28597, .charset = "iso-8859-7"},
    CodePageCharset{.codePage = 28598, .charset = "iso-8859-8"},
    CodePageCharset{.codePage = 28599, .charset = "iso-8859-9"},
    CodePageCharset{.codePage = 28603, .charset = "iso-8859-13"},
    CodePageCharset{.codePage = 28605, .charset = "iso-8859-15"},
};

// Only A–Z change; bytes above 7F pass through, so multi-byte text is never altered.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// A value ends at the first byte outside this set, so a closing quote, ';', space or '>' ends it.
bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == ':';
}

// Whether `text` holds `lowerNeedle` at `at`, ignoring ASCII case.
bool matchesAt(QByteArrayView text, qsizetype at, QByteArrayView lowerNeedle)
{
    // The size check comes first so the loop never reads past `text`; a negative `at` simply
    // fails.
    if (at < 0 || text.size() - at < lowerNeedle.size())
        return false;
    for (qsizetype k = 0; k < lowerNeedle.size(); ++k) {
        if (lowerAscii(text[at + k]) != lowerNeedle[k])
            return false;
    }
    return true;
}

qsizetype findCaseless(QByteArrayView text, QByteArrayView lowerNeedle, qsizetype from)
{
    for (qsizetype at = from; at + lowerNeedle.size() <= text.size(); ++at) {
        if (matchesAt(text, at, lowerNeedle))
            return at;
    }
    return -1;
}

qsizetype skipSpaces(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

QByteArray lowered(QByteArrayView label)
{
    QByteArray out(label.size(), Qt::Uninitialized);
    std::transform(label.begin(), label.end(), out.begin(), lowerAscii);
    return out;
}

// Where the value of `name = value` inside a tag is, quoted or not; also finds "charset="
// inside an http-equiv content value such as "text/html; charset=gb2312". Empty when absent.
std::pair<qsizetype, qsizetype> valueRangeAfter(QByteArrayView tag, QByteArrayView lowerName)
{
    // Each occurrence is tried in turn, so a name without '=' after it is passed over. In
    // content="text/html; charset=gb2312", "charset" is followed by '=', and the range covers
    // "gb2312" up to the closing quote.
    for (qsizetype at = findCaseless(tag, lowerName, 0); at >= 0; at = findCaseless(tag, lowerName, at + 1)) {
        qsizetype i = skipSpaces(tag, at + lowerName.size());
        if (i >= tag.size() || tag[i] != '=')
            continue;
        i = skipSpaces(tag, i + 1);
        // Only the opening quote is skipped; a closing quote need not match because isLabelChar
        // already stops there.
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        qsizetype end = i;
        while (end < tag.size() && isLabelChar(tag[end]))
            ++end;
        // An empty value such as charset="" does not end the search; a later occurrence may still
        // give one.
        if (end > i)
            return {i, end};
    }
    // {0, 0} makes valueAfter slice an empty label.
    return {0, 0};
}

QByteArray valueAfter(QByteArrayView tag, QByteArrayView lowerName)
{
    const auto [from, to] = valueRangeAfter(tag, lowerName);
    return lowered(tag.sliced(from, to - from));
}

// The tag from `start` up to its closing `close`; empty when the scanned head cuts it off,
// since the part before the cut could name a different charset ("big" for "big5").
QByteArrayView tagAt(QByteArrayView head, qsizetype start, QByteArrayView close)
{
    // The view starts at `start` and stops just before `close`, so "<meta ...>" yields "<meta ..."
    // without the '>'.
    const qsizetype end = head.indexOf(close, start);
    return end < 0 ? QByteArrayView() : head.sliced(start, end - start);
}

} // namespace

QByteArray charsetForCodePage(int codePage)
{
    // Linear lookup by number; a page that is not in the table, such as a UTF-16 one, gives an
    // empty label.
    const auto it = std::find_if(CodePages.begin(), CodePages.end(),
                                 [codePage](const CodePageCharset &row) { return row.codePage == codePage; });
    return it == CodePages.end() ? QByteArray() : QByteArray(it->charset);
}

QByteArray declaredCharset(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min(bytes.size(), DeclarationScanBytes));

    // A style sheet may only declare its charset at its very first byte.
    if (matchesAt(head, 0, "@charset \"")) {
        // 10 is the length of `@charset "`, so `@charset "utf-8";` gives the label "utf-8"; a
        // label with any other byte is not taken.
        const QByteArrayView label = tagAt(head, 10, "\"");
        if (!label.isEmpty() && std::all_of(label.begin(), label.end(), isLabelChar))
            return lowered(label);
    }

    // Each branch leaves `i` on the last byte of what it consumed, so the next search starts after
    // it; other tags are stepped over one '<' at a time.
    for (qsizetype i = head.indexOf('<'); i >= 0; i = head.indexOf('<', i + 1)) {
        if (matchesAt(head, i, "<!--")) {
            // An unclosed comment ends the scan, since the rest of the head lies inside it.
            const qsizetype end = head.indexOf("-->", i + 4);
            if (end < 0)
                break;
            // Lands on the '>' of "-->".
            i = end + 2;
        } else if (matchesAt(head, i, "<meta") && i + 5 < head.size() && (isSpace(head[i + 5]) || head[i + 5] == '/')) {
            const QByteArrayView tag = tagAt(head, i, ">");
            // The tag runs past the head, so nothing after it can be a complete declaration.
            if (tag.isEmpty())
                break;
            const QByteArray label = valueAfter(tag, "charset");
            if (!label.isEmpty())
                return label;
            // The tag view excludes its closing delimiter, so this puts `i` one byte before the
            // closing '>'; the next search starts on that '>'.
            i += tag.size() - 1;
        } else if (matchesAt(head, i, "<?xml")) {
            const QByteArrayView tag = tagAt(head, i, "?>");
            if (tag.isEmpty())
                break;
            const QByteArray label = valueAfter(tag, "encoding");
            if (!label.isEmpty())
                return label;
            i += tag.size() - 1;
        } else if (matchesAt(head, i, "<%@")) {
            const QByteArrayView tag = tagAt(head, i, "%>");
            if (tag.isEmpty())
                break;
            bool isNumber = false;
            // "<%@ CODEPAGE=936 %>" gives "936", then 936, then "gbk". A non-number or an unlisted
            // page gives empty, and the scan goes on.
            const int codePage = valueAfter(tag, "codepage").toInt(&isNumber);
            const QByteArray label = isNumber ? charsetForCodePage(codePage) : QByteArray();
            if (!label.isEmpty())
                return label;
            i += tag.size() - 1;
        }
    }
    return {};
}

QList<CharsetDeclaration> charsetDeclarations(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min(bytes.size(), DeclarationScanBytes));
    QList<CharsetDeclaration> found;
    // Turns the tag-relative value range into page offsets by adding `tagStart`. Only the first
    // occurrence of the name with a value in each tag is recorded, and a tag without one adds
    // nothing.
    auto add = [&](CharsetDeclaration::Kind kind, qsizetype tagStart, QByteArrayView tag, QByteArrayView lowerName) {
        const auto [from, to] = valueRangeAfter(tag, lowerName);
        if (to > from)
            found.append({kind, tagStart + from, tagStart + to, lowered(tag.sliced(from, to - from))});
    };
    for (qsizetype i = head.indexOf('<'); i >= 0; i = head.indexOf('<', i + 1)) {
        if (matchesAt(head, i, "<!--")) {
            const qsizetype end = head.indexOf("-->", i + 4);
            if (end < 0)
                break;
            i = end + 2;
        } else if (matchesAt(head, i, "<meta") && i + 5 < head.size() && (isSpace(head[i + 5]) || head[i + 5] == '/')) {
            const QByteArrayView tag = tagAt(head, i, ">");
            if (tag.isEmpty())
                break;
            add(CharsetDeclaration::Kind::Charset, i, tag, "charset");
            i += tag.size() - 1;
        } else if (matchesAt(head, i, "<%")) {
            const QByteArrayView block = tagAt(head, i, "%>");
            if (block.isEmpty())
                break;
            if (matchesAt(head, i, "<%@")) {
                add(CharsetDeclaration::Kind::CodePage, i, block, "codepage");
            } else {
                add(CharsetDeclaration::Kind::CodePage, i, block, "response.codepage");
                add(CharsetDeclaration::Kind::Charset, i, block, "response.charset");
            }
            i += block.size() - 1;
        }
    }
    // Entries follow the order of their tags in the head. XML declarations and @charset are not
    // collected here.
    return found;
}

} // namespace pagefile
