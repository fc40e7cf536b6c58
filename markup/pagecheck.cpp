/*
 * Prepares a page's UTF-8 bytes for the page checker and turns the checker's reports back into
 * what the user sees. prepareCheck masks <% %> blocks inside tags with maskServerBlocks, evens out
 * bytes the checker counts differently, decides whether the page is a fragment and records the
 * line and column of each tag that held a block. shownProblems drops reports that isReported
 * rejects, plus repeated or joined attributes reported on those recorded tags. placeProblems then
 * moves the remaining reports onto real characters, sorts them and removes duplicates. Lines break
 * after LF, CR LF or a lone CR, and columns count UTF-8 code points on both sides, so the
 * positions line up.
 */
#include "markup/pagecheck.h"
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>

namespace markup {

namespace {

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWithAt(QByteArrayView page, qsizetype at, QByteArrayView what)
{
    return page.size() - at >= what.size() && page.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Length of the UTF-8 sequence starting at `at`; a byte that starts no valid sequence counts
// alone, as the editing area counts it.
qsizetype codePointLength(QByteArrayView page, qsizetype at)
{
    const auto lead = uchar(page[at]);
    // The lead byte decides the expected length: 0xE4 gives (0xE4 >> 4) == 0xe, so 3. A
    // continuation byte met as a lead, or a lead byte such as 0xF8, falls through to 1.
    const qsizetype length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
    // A sequence cut off by the end of the page, or one followed by a byte that is not 10xxxxxx,
    // counts as a single byte. Callers stepping by this length therefore never pass the end.
    if (at + length > page.size())
        return 1;
    for (qsizetype i = 1; i < length; ++i)
        if ((uchar(page[at + i]) & 0xc0) != 0x80)
            return 1;
    return length;
}

qsizetype findFrom(QByteArrayView page, qsizetype from, QByteArrayView what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (cs == Qt::CaseSensitive)
        return page.indexOf(what, from);
    // Case-insensitive search is done by hand, trying each start position in turn, so it costs the
    // needle length at every offset.
    for (qsizetype i = from; i + what.size() <= page.size(); ++i)
        if (startsWithAt(page, i, what))
            return i;
    return -1;
}

// Elements whose content is text up to their end tag: a '<' inside is no tag.
bool isRawTextElement(QByteArrayView name)
{
    for (const char *raw : {"script", "style", "textarea", "xmp"})
        if (name.compare(QByteArrayView(raw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QByteArray maskServerBlocks(QByteArrayView page, QList<qsizetype> *blockTags)
{
    // Text is outside tags. Tag is between a tag's name and its '>'. Quoted and Unquoted are
    // inside an attribute value. afterEquals records that an '=' came and no value has started
    // yet.
    enum class State { Text, Tag, Quoted, Unquoted };
    QByteArray out;
    qsizetype copied = 0; // page bytes before this are in `out`
    State state = State::Text;
    char quote = 0;
    bool afterEquals = false;
    QByteArrayView tagName;
    qsizetype tagStart = 0;
    const qsizetype n = page.size();
    qsizetype i = 0;

    // Copies the untouched bytes since the last mask, then writes one filler byte per code point
    // of [from, to), keeping CR and LF. Multi-byte characters shrink to one byte, yet code-point
    // columns stay equal. `out` is allocated only on the first mask, so a page with no block in a
    // tag costs one copy at the end.
    auto mask = [&](qsizetype from, qsizetype to, char filler) {
        if (out.isNull())
            out.reserve(n);
        out.append(page.sliced(copied, from - copied));
        for (qsizetype at = from; at < to;) {
            const char c = page[at];
            out.append(c == '\n' || c == '\r' ? c : filler);
            at += c == '\n' || c == '\r' ? 1 : codePointLength(page, at);
        }
        copied = to;
    };

    while (i < n) {
        const char c = page[i];
        if (state == State::Text) {
            if (c != '<') {
                ++i;
                continue;
            }
            // Between tags, blocks and comments are skipped whole without masking. An unfinished
            // one runs to the end of the page.
            if (startsWithAt(page, i, "<%")) {
                const qsizetype end = page.indexOf("%>", i + 2);
                i = end < 0 ? n : end + 2;
            } else if (startsWithAt(page, i, "<!--")) {
                const qsizetype end = page.indexOf("-->", i + 4);
                i = end < 0 ? n : end + 3;
            } else if (i + 1 < n && (isAsciiAlpha(page[i + 1]) || page[i + 1] == '/')) {
                qsizetype end = i + 1;
                while (end < n && !isBlank(page[end]) && page[end] != '>' && page[end] != '<')
                    ++end;
                tagName = page.sliced(i + 1, end - i - 1);
                tagStart = i;
                state = State::Tag;
                afterEquals = false;
                i = end;
            } else {
                ++i;
            }
            continue;
        }

        // This branch is reached only inside a tag or a value. A block there is masked with 'x'
        // when it stands for or sits in a value, and with blanks when it sits between attributes.
        if (c == '<' && i + 1 < n && page[i + 1] == '%') {
            const qsizetype end = page.indexOf("%>", i + 2);
            if (end < 0)
                break; // an unfinished block: the checker reports what it sees
            const bool inValue = state != State::Tag || afterEquals;
            // Only one offset is recorded per tag, however many blocks it holds. Offsets grow with
            // the page, so the list stays sorted, and shownProblems relies on that for its binary
            // search.
            if (blockTags && (blockTags->isEmpty() || blockTags->last() != tagStart))
                blockTags->append(tagStart);
            mask(i, end + 2, inValue ? 'x' : ' ');
            // A block right after '=' is the value itself. Bytes that follow it up to a blank or
            // '>' continue that unquoted value.
            if (state == State::Tag && afterEquals)
                state = State::Unquoted;
            afterEquals = false;
            i = end + 2;
            continue;
        }

        switch (state) {
        case State::Quoted:
            if (c == quote)
                state = State::Tag;
            break;
        // A blank or '>' ends an unquoted value. It then falls into the Tag case so that a '>'
        // still closes the tag.
        case State::Unquoted:
            if (!isBlank(c) && c != '>')
                break;
            state = State::Tag;
            [[fallthrough]];
        case State::Tag:
            if (c == '>') {
                state = State::Text;
                // Inside script, style, textarea and xmp, a '<' opens no tag, so scanning jumps to
                // the end tag. That end tag is then read in Text state. Without an end tag, the
                // rest of the page is content. End tags never match here because their name keeps
                // the '/'.
                if (isRawTextElement(tagName)) {
                    const QByteArray close = "</" + tagName.toByteArray();
                    const qsizetype end = findFrom(page, i + 1, close, Qt::CaseInsensitive);
                    i = end < 0 ? n : end;
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                // A quote opens a value only right after '='. A stray quote elsewhere is an
                // ordinary attribute character.
                if (afterEquals) {
                    state = State::Quoted;
                    quote = c;
                }
                afterEquals = false;
            } else if (c == '=') {
                afterEquals = true;
            } else if (!isBlank(c)) {
                if (afterEquals)
                    state = State::Unquoted;
                afterEquals = false;
            }
            break;
        case State::Text:
            break;
        }
        ++i;
    }
    // A null `out` means nothing was masked.
    if (out.isNull())
        return page.toByteArray();
    out.append(page.sliced(copied));
    return out;
}

bool hasHtml5Doctype(QByteArrayView page)
{
    // A UTF-8 byte order mark is skipped before looking for the document type.
    qsizetype i = page.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype n = page.size();
    while (i < n) {
        if (isBlank(page[i])) {
            ++i;
        } else if (startsWithAt(page, i, "<!--")) {
            const qsizetype end = page.indexOf("-->", i + 4);
            // An unfinished comment or block before the document type means the page has none.
            if (end < 0)
                return false;
            i = end + 3;
        } else if (startsWithAt(page, i, "<%")) {
            const qsizetype end = page.indexOf("%>", i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else {
            break;
        }
    }
    if (!startsWithAt(page, i, "<!doctype"))
        return false;
    i += 9;
    // "<!doctype" must be followed by at least one blank. Case is ignored throughout, so
    // "<!DOCTYPE HTML>" passes.
    if (i >= n || !isBlank(page[i]))
        return false;
    while (i < n && isBlank(page[i]))
        ++i;
    if (!startsWithAt(page, i, "html"))
        return false;
    i += 4;
    while (i < n && isBlank(page[i]))
        ++i;
    // "<!DOCTYPE html SYSTEM "about:legacy-compat">" is HTML5 too.
    return i < n && (page[i] == '>' || startsWithAt(page, i, "system \"about:legacy-compat\""));
}

CheckRules defaultRules(QByteArrayView page)
{
    return hasHtml5Doctype(page) ? CheckRules::Html5 : CheckRules::Legacy;
}

QString rulesName(CheckRules rules)
{
    return rules == CheckRules::Html5 ? QStringLiteral("HTML5") : QStringLiteral("传统网页");
}

bool isFragment(QByteArrayView page)
{
    // The markers are searched anywhere in the page, not only at its start. "<htmlx" does not
    // count because the byte after "<html" must end the name.
    for (qsizetype at = page.indexOf('<'); at >= 0; at = page.indexOf('<', at + 1)) {
        if (startsWithAt(page, at, "<!doctype"))
            return false;
        if (startsWithAt(page, at, "<html") && (at + 5 == page.size() || isBlank(page[at + 5]) || page[at + 5] == '>'))
            return false;
    }
    return true;
}

bool isStyleSheet(const QString &path, QByteArrayView page)
{
    // A known suffix decides alone, so "a.htm" is never a style sheet even if it holds only rules.
    // Content is looked at only with no path or no suffix.
    if (!path.isEmpty()) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("css"))
            return true;
        if (!suffix.isEmpty())
            return false;
    }
    return !page.contains('<') && page.contains('{');
}

namespace {

// Reports that are no problem under some rules: a key, the argument that names the element
// or attribute (-1: any), and the names it applies to (null: any).
struct Unreported
{
    // Which rule sets the entry applies under.
    bool legacy;
    bool html5;
    const char *key;
    // Index into the problem's arguments of the name to compare. With -1, every problem with this
    // key is dropped under these rules.
    int argument;
    std::initializer_list<const char *> names;
};

// Attributes that browsers know and Tidy 5.6 does not.
#define NEWER_ATTRIBUTES "muted", "playsinline", "loading", "decoding", "allow", "inputmode", "enterkeyhint", "nonce", "referrerpolicy"
#define OLD_ATTRIBUTES "topmargin", "leftmargin", "rightmargin", "bottommargin", "marginwidth", "marginheight", \
    "bordercolor", "bordercolorlight", "bordercolordark", "background", "height", "width", "nowrap", "language", "hspace", "vspace"
#define OLD_ELEMENTS "<marquee>", "<bgsound>", "<blink>", "<nobr>", "<wbr>", "<embed>", "<noembed>", "<spacer>"

const Unreported unreported[] = {
    {.legacy = true, .html5 = true, .key = "PROPRIETARY_ATTRIBUTE", .argument = 1, .names = {NEWER_ATTRIBUTES, "runat"}},
    {.legacy = true, .html5 = false, .key = "PROPRIETARY_ATTRIBUTE", .argument = 1, .names = {OLD_ATTRIBUTES}},
    {.legacy = true, .html5 = false, .key = "PROPRIETARY_ELEMENT", .argument = 0, .names = {OLD_ELEMENTS}},
    {.legacy = true, .html5 = false, .key = "TAG_NOT_ALLOWED_IN", .argument = 0, .names = {OLD_ELEMENTS}},
    {.legacy = true, .html5 = false, .key = "MISSING_QUOTEMARK_OPEN", .argument = -1, .names = {}},
};

#undef NEWER_ATTRIBUTES
#undef OLD_ATTRIBUTES
#undef OLD_ELEMENTS

// What the checker adds around a fragment to make it a document.
bool isDocumentPart(const CheckProblem &problem)
{
    // These reports concern the html, head, body, document type and title that a fragment never
    // has.
    if (problem.key == "MISSING_DOCTYPE" || problem.key == "MISSING_TITLE_ELEMENT")
        return true;
    if (problem.key == "INSERTING_TAG" || problem.key == "PREVIOUS_LOCATION") {
        const QString element = problem.arguments.value(0);
        return element == QLatin1String("body") || element == QLatin1String("html") || element == QLatin1String("head");
    }
    return false;
}

} // namespace

bool isReported(const CheckProblem &problem, CheckRules rules, bool fragment)
{
    if (fragment && isDocumentPart(problem))
        return false;
    // Entries are tried in order. Any one whose rules, key and name match drops the problem, and
    // names compare case-insensitively.
    for (const Unreported &u : unreported) {
        if (!(rules == CheckRules::Legacy ? u.legacy : u.html5) || problem.key != u.key)
            continue;
        if (u.argument < 0)
            return false;
        const QString name = problem.arguments.value(u.argument);
        if (std::any_of(u.names.begin(), u.names.end(), [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; }))
            return false;
    }
    return true;
}

void placeProblems(QList<CheckProblem> &problems, QByteArrayView page)
{
    // Starts of lines: after LF, after CR LF, after a lone CR, as the editing area breaks them.
    QList<qsizetype> starts{0};
    const qsizetype n = page.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = page[i];
        if (c == '\n' || (c == '\r' && (i + 1 == n || page[i + 1] != '\n')))
            starts.append(i + 1);
    }
    QHash<int, int> lengths; // characters of a line without its break
    // Lines are 1-based. The length in code points is computed on first use and cached, since many
    // reports share a line.
    auto lineLength = [&](int line) {
        auto found = lengths.constFind(line);
        if (found != lengths.constEnd())
            return *found;
        qsizetype at = starts[line - 1];
        const qsizetype end = line < starts.size() ? starts[line] : n;
        int count = 0;
        while (at < end && page[at] != '\n' && page[at] != '\r') {
            at += codePointLength(page, at);
            ++count;
        }
        lengths.insert(line, count);
        return count;
    };
    const int lines = int(starts.size());
    for (CheckProblem &p : problems) {
        if (p.line <= 0) {
            p.line = p.column = 0;
            continue;
        }
        p.line = std::min(p.line, lines);
        // A position past the last line's end sits on its last character, if it has one.
        if (p.line == lines && lineLength(p.line) == 0 && lines > 1 && p.column <= 1) {
            p.line = lines - 1;
            p.column = std::max(1, lineLength(p.line));
        }
        // A column past the line's end goes to its last character. An empty line still gets column
        // 1.
        p.column = std::clamp(p.column, 1, std::max(1, lineLength(p.line)));
    }
    // The sort is stable, so problems at one position keep the checker's order. The later
    // duplicate check relies on equal positions being adjacent.
    std::stable_sort(problems.begin(), problems.end(), [](const CheckProblem &a, const CheckProblem &b) {
        return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    // Tidy repeats some reports (a missing title for each place it looks).
    QList<CheckProblem> distinct;
    distinct.reserve(problems.size());
    qsizetype groupStart = 0;
    for (CheckProblem &p : problems) {
        // groupStart marks where the current position's problems begin in `distinct`. An equal
        // problem is searched for only among those, so each problem is kept once per position.
        if (!distinct.isEmpty() && (distinct.last().line != p.line || distinct.last().column != p.column))
            groupStart = distinct.size();
        if (std::find(distinct.cbegin() + groupStart, distinct.cend(), p) == distinct.cend())
            distinct.append(std::move(p));
    }
    problems = std::move(distinct);
}

namespace {

// Tidy counts columns differently from the editing area around a few bytes: it does not start a
// new column count after a lone CR, skips NULs and reads bytes that are no UTF-8 in its own way.
// Each becomes one plain character that both count alike.
void evenOutCounting(QByteArray &text)
{
    const qsizetype n = text.size();
    // Writing through data() detaches a shared array. Doing it only when a byte changes leaves an
    // unchanged text sharing its bytes.
    char *data = nullptr; // detached on the first change only
    for (qsizetype i = 0; i < n;) {
        const char c = text.constData()[i];
        char replacement = 0;
        // Each replacement is one byte for one byte, so offsets, line breaks and code-point
        // columns match the unmasked page.
        if (c == '\r' && (i + 1 == n || text.constData()[i + 1] != '\n'))
            replacement = '\n';
        else if (c == '\0')
            replacement = ' ';
        else if (uchar(c) >= 0x80) {
            const qsizetype length = codePointLength(text, i);
            if (length > 1) {
                i += length;
                continue;
            }
            replacement = '?';
        }
        if (replacement) {
            if (!data)
                data = text.data();
            data[i] = replacement;
        }
        ++i;
    }
}

} // namespace

CheckInput prepareCheck(QByteArrayView page)
{
    CheckInput input;
    QList<qsizetype> offsets;
    // Offsets are taken from the page before evenOutCounting. Its changes keep the length, so the
    // offsets hold for both.
    input.masked = maskServerBlocks(page, &offsets);
    evenOutCounting(input.masked);
    input.fragment = isFragment(page);
    // Offsets to lines and code-point columns, in one pass up to the last.
    int line = 1, column = 1;
    qsizetype at = 0;
    // The offsets ascend, so one forward walk converts all of them. Lines and columns are counted
    // as in placeProblems: a lone CR or an LF breaks a line, a CR before LF adds nothing, and each
    // code point adds one column.
    for (const qsizetype offset : std::as_const(offsets)) {
        while (at < offset) {
            const char c = page[at];
            if (c == '\n' || (c == '\r' && (at + 1 == page.size() || page[at + 1] != '\n'))) {
                ++line;
                column = 1;
                ++at;
            } else if (c == '\r') {
                ++at;
            } else {
                ++column;
                at += codePointLength(page, at);
            }
        }
        input.blockTags.append(QPoint(line, column));
    }
    return input;
}

QList<CheckProblem> shownProblems(QList<CheckProblem> problems, QByteArrayView page, const CheckInput &input, CheckRules rules)
{
    // QPoint holds (line, column), so ordering by x then y is ordering by position, the order in
    // which prepareCheck filled blockTags.
    const auto before = [](const QPoint &a, const QPoint &b) { return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y()); };
    bool lastDropped = false;
    // removeIf visits problems in the checker's order, so lastDropped always refers to the report
    // just before.
    problems.removeIf([&](const CheckProblem &p) {
        // A note on where an element was seen before goes with the report before it.
        if (p.key == "PREVIOUS_LOCATION" && lastDropped)
            return true;
        // A repeated or joined attribute is dropped only when the report sits exactly on the '<'
        // of a tag that had a block.
        lastDropped = ((p.key == "REPEATED_ATTRIBUTE" || p.key == "JOINING_ATTRIBUTE")
                       && std::binary_search(input.blockTags.cbegin(), input.blockTags.cend(), QPoint(p.line, p.column), before))
            || !isReported(p, rules, input.fragment);
        return lastDropped;
    });
    placeProblems(problems, page);
    return problems;
}

} // namespace markup
