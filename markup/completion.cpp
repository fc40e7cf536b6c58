/*
 * Works out what the editor offers while a page is typed, using only the text before the caret.
 * scanTo replays the scanner's tokens from a known start into a Context that describes the tag the
 * caret ends in. completionAt tries entities, end-tag names, tag names, attribute values and
 * attribute names in that order, and returns the first that applies. completionInsert decides what
 * a chosen item adds and where the caret lands. autoEndTag runs the same scan after a typed ">",
 * and both it and the end-tag list ask openElements which elements are still open.
 */
#include "markup/completion.h"
#include "markup/htmlvocabulary.h"
#include <algorithm>

namespace markup {

namespace {

using K = HtmlKind;

// Letters, digits and '#', so a numeric reference such as "&#160" is walked back as one word.
bool isEntityByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Typed in capitals, offered in capitals.
bool wantsCapitals(QByteArrayView prefix)
{
    // True only with at least one capital and no lower-case letter: "DI" and "H1" qualify, while
    // "Di", "12" and "" do not.
    bool upper = false;
    for (char c : prefix) {
        if (c >= 'a' && c <= 'z')
            return false;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    return upper;
}

// A word matches when it starts with the prefix as typed or, unless caseSensitive, with the prefix
// lowered. For example, "TA" matches "table" and is shown as "TABLE". Entries that become equal
// after raising the case are kept once, in first-seen order.
QByteArrayList matching(const QByteArrayList &words, QByteArrayView prefix, bool caseSensitive = false)
{
    const bool capitals = !caseSensitive && wantsCapitals(prefix);
    QByteArrayList out;
    for (const QByteArray &word : words) {
        if (!QByteArrayView(word).startsWith(prefix)
            && (caseSensitive || !word.startsWith(prefix.toByteArray().toLower())))
            continue;
        const QByteArray shown = capitals ? word.toUpper() : word;
        if (!out.contains(shown))
            out.append(shown);
    }
    return out;
}

// What the scan up to the caret saw of the tag it ends in.
struct Context
{
    HtmlScanner::State state = 0;
    qsizetype tagStart = -1;      // the last "<name" or "</name"
    // Set when tagStart came from "</name"; no attributes or values are offered in an end tag.
    bool endTag = false;
    QByteArray tagName;
    QByteArrayList present;       // attribute names the tag has so far, lower case
    QByteArray attribute;         // the attribute whose value is being typed
    // Cleared by a new tag, a new attribute name, or a blank after the value has begun. So in "a=b
    // c" the caret after "c" is no longer in a value, while "a= " with only a blank still counts
    // as after '='.
    bool afterEquals = false;
    qsizetype valueStart = -1;    // the value's first byte (its quote, if quoted)
    HtmlToken last;               // the last token that began before the caret
};

// from.position is clamped into [0, caret] so the scan never reads past the caret. Each token
// overwrites the fields, so the result describes the last tag opened before the caret. tagStart is
// not reset by a closing ">", which is why callers also test for text state.
Context scanTo(QByteArrayView text, qsizetype caret, ScanStart from)
{
    Context c;
    from.position = std::clamp<qsizetype>(from.position, 0, caret);
    c.state = HtmlScanner::scan(text, from.position, caret, from.state, [&](const HtmlToken &t) {
        c.last = t;
        switch (t.kind) {
        case K::StartTag:
        case K::EndTag:
            c.tagStart = t.start;
            c.endTag = t.kind == K::EndTag;
            // Skips "<" or "</": for "</div" at start 10 and end 15, the name is sliced from 12
            // with length 3.
            c.tagName = text.sliced(t.start + (c.endTag ? 2 : 1), t.end - t.start - (c.endTag ? 2 : 1)).toByteArray();
            c.present.clear();
            c.attribute.clear();
            c.afterEquals = false;
            break;
        case K::AttributeName:
            c.attribute = text.sliced(t.start, t.end - t.start).toByteArray().toLower();
            c.present.append(c.attribute);
            c.afterEquals = false;
            c.valueStart = -1;
            break;
        case K::Equals:
            c.afterEquals = true;
            c.valueStart = -1;
            break;
        case K::DoubleQuoted:
        case K::SingleQuoted:
        case K::Unquoted:
            // Only the first value token after '=' sets valueStart, so a value the scanner split
            // around an ASP block still counts from its first byte.
            if (c.afterEquals && c.valueStart < 0)
                c.valueStart = t.start;
            break;
        case K::TagSpace:
            // A blank ends the value only once a value has begun.
            if (c.valueStart >= 0)
                c.afterEquals = false;
            break;
        default:
            break;
        }
        return true;
    });
    return c;
}

} // namespace

Completion completionAt(QByteArrayView text, qsizetype caret, ScanStart from)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const Context c = scanTo(text, caret, from);
    Completion none;
    // No offers inside ASP, comments, declarations, CDATA, processing instructions or scripts,
    // judged by the state at the caret.
    if (HtmlScanner::isInAsp(c.state) || HtmlScanner::isInComment(c.state) || HtmlScanner::isInScript(c.state))
        return none;
    const bool inText = HtmlScanner::isText(c.state);
    const bool inQuoted = HtmlScanner::isInQuotedValue(c.state);

    qsizetype word = caret;
    while (word > 0 && isEntityByte(text[word - 1]))
        --word;
    const QByteArrayView typed = text.sliced(word, caret - word);
    // For "&am" the word starts at "a", so a chosen entity replaces "am". Entities are matched
    // case-sensitively, and only in text or quoted values.
    if (word > 0 && text[word - 1] == '&' && (inText || inQuoted))
        return {Completion::Kind::Entity, word, matching(vocabulary::entities(), typed, true)};

    word = caret;
    // The second walk uses the scanner's name bytes, which also take '-', ':', '.' and '_'.
    while (word > 0 && HtmlScanner::isNameByte(text[word - 1]))
        --word;
    const QByteArrayView name = text.sliced(word, caret - word);
    // An empty name passes, so a list shows right after "<" or a blank. A name starting with a
    // digit or punctuation gets none.
    const bool nameStartsWell = name.isEmpty() || (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    // After "<di" the scanner has already emitted a StartTag token and switched to tag mode, so
    // inText alone would miss a name being typed. This accepts that case when the last token is
    // that tag and ends exactly at the caret.
    const bool typingTagName = c.tagStart >= 0 && c.last.kind == (c.endTag ? K::EndTag : K::StartTag) && c.last.end == caret;
    if (nameStartsWell && word >= 2 && text.sliced(word - 2, 2) == "</" && (inText || typingTagName)) {
        QByteArrayList items;
        const QList<OpenElement> open = openElements(text, word - 2, from);
        for (auto it = open.crbegin(); it != open.crend(); ++it) {
            // Takes the name's bytes from the page, so an element opened as "<DIV>" is offered as
            // "DIV". The loop runs from the last open element back, nearest first.
            const QByteArray written = text.sliced(it->start + 1, it->name.size()).toByteArray();
            if (QByteArrayView(written).startsWith(name) || written.toLower().startsWith(name.toByteArray().toLower()))
                if (!items.contains(written))
                    items.append(written);
        }
        // Vocabulary names are added after the open elements, skipped if already listed in any of
        // three casings.
        for (const QByteArray &element : matching(vocabulary::elements(), name))
            if (!items.contains(element) && !items.contains(element.toUpper()) && !items.contains(element.toLower()))
                items.append(element);
        return {Completion::Kind::EndTagName, word, items};
    }
    if (nameStartsWell && word >= 1 && text[word - 1] == '<' && (inText || typingTagName))
        return {Completion::Kind::TagName, word, matching(vocabulary::elements(), name)};

    // Attributes and values need a start tag still being read.
    if (c.tagStart < 0 || c.endTag || inText)
        return none;
    const QByteArray element = c.tagName.toLower();
    if (inQuoted || (c.afterEquals && (c.last.kind == K::Equals || c.last.kind == K::Unquoted) && c.last.end == caret)) {
        // Without a begun value after '=', a list is given only with the caret right after the
        // '='; a quoted string with no '=' before it gets nothing.
        if (!c.afterEquals || c.valueStart < 0) {
            if (c.last.kind != K::Equals)
                return none;
        }
        // For `type="te` the valueStart is the quote, so valueFrom skips it and value is "te".
        // With nothing typed yet, valueFrom is the caret.
        const qsizetype valueFrom = c.valueStart < 0 ? caret : c.valueStart + (inQuoted ? 1 : 0);
        const QByteArrayView value = text.sliced(valueFrom, caret - valueFrom);
        QByteArrayList items;
        for (const QByteArray &v : vocabulary::values(element, c.attribute))
            if (v.toLower().startsWith(value.toByteArray().toLower()))
                items.append(v);
        return {Completion::Kind::AttributeValue, valueFrom, items};
    }
    // Attributes already in the tag are left out, except one equal to the typed name. The name
    // being typed is itself recorded in present, so this keeps a fully typed name on the list.
    if (word > 0 && isBlank(text[word - 1]) && nameStartsWell) {
        QByteArrayList items;
        for (const QByteArray &a : matching(vocabulary::attributes(element), name))
            if (!c.present.contains(a.toLower()) || (a.toLower() == name.toByteArray().toLower()))
                items.append(a);
        return {Completion::Kind::AttributeName, word, items};
    }
    return none;
}

CompletionInsert completionInsert(Completion::Kind kind, const QByteArray &item)
{
    switch (kind) {
    case Completion::Kind::AttributeName:
        // "href" becomes `href=""` with the caret at 6, between the quotes; end tags gain '>' and
        // entities ';', with the caret after them.
        return {item + "=\"\"", item.size() + 2};
    case Completion::Kind::EndTagName:
        return {item + '>', item.size() + 1};
    case Completion::Kind::Entity:
        return {item + ';', item.size() + 1};
    case Completion::Kind::TagName:
    case Completion::Kind::AttributeValue:
    case Completion::Kind::None:
        break;
    }
    return {item, item.size()};
}

QByteArray autoEndTag(QByteArrayView text, qsizetype caret, ScanStart from)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (caret == 0 || text[caret - 1] != '>')
        return {};
    const Context c = scanTo(text, caret, from);
    // The last token must be the tag's own ">" ending at the caret, which rules out "/>", a ">"
    // inside a value or comment, and end tags.
    if (c.last.kind != K::TagClose || c.last.end != caret || c.tagStart < 0 || c.endTag)
        return {};
    const QByteArray element = c.tagName.toLower();
    if (isVoidElement(element))
        return {};
    // Uses the name as typed, so "<DIV>" gets "</DIV>".
    const QByteArray end = "</" + c.tagName + '>';
    const QByteArrayView after = text.sliced(caret);
    // After "<p>", end is "</p>" (4 bytes): the next 3 bytes are compared to "</p" in any case,
    // then the byte after must be '>' or a blank, or the text must end there.
    if (after.size() >= end.size() - 1 && after.sliced(0, end.size() - 1).compare(QByteArrayView(end).chopped(1), Qt::CaseInsensitive) == 0
        && (after.size() == end.size() - 1 || after[end.size() - 1] == '>' || isBlank(after[end.size() - 1])))
        return {};
    // No end tag for a tag opened while an element named "style" or "script" is still open.
    for (const OpenElement &open : openElements(text, c.tagStart, from))
        if (open.name == "style" || open.name == "script")
            return {};
    return end;
}

}
