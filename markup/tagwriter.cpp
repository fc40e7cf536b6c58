/*
 * Rewrites one tag's bytes from its TagModel and a list of AttributeEdit values. writeTag turns
 * each edit into a splice replacing one byte range of the original text and sorts the splices by
 * start. It then copies the tag from its `<` to its end with each splice applied in turn, so bytes
 * no edit touches are copied as they were. setAttribute builds those edits from a name and an
 * optional value, and quotedValue picks the quoting of each new value.
 */
#include "markup/tagwriter.h"
#include <algorithm>

namespace markup {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// For `a<%="x"%>b`, `outside` holds only "ab", so the block's quotes play no part in choosing the
// attribute's quote.
QByteArray quotedValue(const QByteArray &value, char preferred)
{
    // A quote inside an ASP block is the server's, not the attribute's.
    QByteArray outside;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.mid(i, 2) == "<%") {
            const qsizetype close = value.indexOf("%>", i + 2);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        outside += value[i];
    }
    if (preferred == 0) {
        bool bare = !value.isEmpty();
        for (char c : value)
            bare = bare && !isBlank(c) && c != '"' && c != '\'' && c != '=' && c != '<' && c != '>' && c != '`';
        if (bare)
            return value;
        preferred = '"';
    }
    char quote = preferred;
    const char other = preferred == '"' ? '\'' : '"';
    QByteArray inner = value;
    // When the preferred quote appears outside blocks, the other quote is used if absent, so `say
    // "hi"` becomes `'say "hi"'`. With both present, every preferred quote in the value becomes an
    // entity.
    if (outside.contains(quote)) {
        if (!outside.contains(other))
            quote = other;
        else
            inner.replace(quote, quote == '"' ? "&quot;" : "&#39;");
    }
    return quote + inner + quote;
}

struct Splice
{
    qsizetype from;
    qsizetype to;
    QByteArray bytes;
};

} // namespace

QByteArray writeTag(QByteArrayView text, const TagModel &tag, const QList<AttributeEdit> &edits)
{
    QList<Splice> splices;
    QList<int> removed;
    for (const AttributeEdit &e : edits)
        if (e.remove && e.index >= 0 && e.index < tag.attributes.size())
            removed.append(e.index);
    // New attributes go after the last attribute's end (or the name), before any trailing blanks
    // or `/>`.
    qsizetype appendAt = tag.nameEnd;
    for (const TagAttribute &a : tag.attributes)
        appendAt = std::max(appendAt, a.end);
    for (const AttributeEdit &e : edits) {
        if (e.index >= tag.attributes.size())
            continue;
        if (e.index < 0) {
            if (e.remove || !e.name || e.name->isEmpty())
                continue;
            QByteArray bytes = ' ' + *e.name;
            if (e.value)
                bytes += '=' + quotedValue(*e.value, '"');
            splices.append({appendAt, appendAt, bytes});
            continue;
        }
        const TagAttribute &a = tag.attributes[e.index];
        if (e.remove) {
            // A removal also takes the blanks before it, down to the previous attribute's end or
            // the name: in `<a  href="x">` both spaces go, leaving `<a>`.
            qsizetype from = a.start;
            const qsizetype floor = e.index > 0 ? tag.attributes[e.index - 1].end : tag.nameEnd;
            while (from > floor && isBlank(text[from - 1]))
                --from;
            splices.append({from, a.end, {}});
            continue;
        }
        // Other edits of a removed attribute, and any edit of an ASP block, are dropped.
        if (removed.contains(e.index) || a.asp)
            continue;
        if (e.name && *e.name != a.name)
            splices.append({a.start, a.nameEnd, *e.name});
        if (e.value) {
            // An empty bare value ("href=") was never given quotes by anyone: it gets the usual ones.
            if (a.hasValue() && a.valueStart >= 0)
                splices.append({a.valueStart, a.valueEnd,
                                quotedValue(*e.value, a.valueEnd > a.valueStart ? a.quote : '"')});
            else
                splices.append({a.nameEnd, a.end, '=' + quotedValue(*e.value, '"')});
        }
    }
    // The stable sort keeps splices starting at the same place, such as several additions, in
    // their given order.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice &x, const Splice &y) { return x.from < y.from; });
    QByteArray out;
    qsizetype at = tag.start;
    for (const Splice &s : std::as_const(splices)) {
        if (s.from < at)
            continue; // overlaps an earlier splice of the same attribute
        out += text.sliced(at, s.from - at);
        out += s.bytes;
        at = s.to;
    }
    out += text.sliced(at, tag.end - at);
    return out;
}

void setAttribute(QList<AttributeEdit> &edits, const TagModel &tag, const QByteArray &name,
                  const std::optional<QByteArray> &value)
{
    if (!value) {
        for (int i = 0; i < tag.attributes.size(); ++i)
            if (!tag.attributes[i].asp && sameName(tag.attributes[i].name, name))
                edits.append({.index = i, .remove = true});
        return;
    }
    const int i = tag.indexOf(name);
    if (i < 0) {
        edits.append({.index = -1, .name = name, .value = value});
        return;
    }
    const TagAttribute &a = tag.attributes[i];
    // An unchanged value gives no edit; for an attribute without `=`, an empty value counts as
    // unchanged.
    if (a.hasValue() ? a.value == *value : value->isEmpty())
        return;
    edits.append({.index = i, .value = value});
}

}
