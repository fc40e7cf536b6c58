#include "markup/tagbuilders.h"
#include "markup/builderfields.h"

namespace markup {

namespace {

using C = Composition;

QString str(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray bytes(const QString &s)
{
    return s.toUtf8();
}

QByteArray value(const TagModel &tag, QByteArrayView name)
{
    const TagAttribute *a = tag.attribute(name);
    return a ? a->value : QByteArray();
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

qsizetype indexOfNoCase(QByteArrayView text, QByteArrayView what, qsizetype from)
{
    for (qsizetype i = from; i + what.size() <= text.size(); ++i)
        if (text.sliced(i, what.size()).compare(what, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The element's content: from the end of its start tag to its end tag's "<", or -1 without one.
qsizetype contentEnd(QByteArrayView text, const TagModel &tag)
{
    const QByteArray end = "</" + tag.lowerName();
    for (qsizetype at = indexOfNoCase(text, end, tag.end); at >= 0; at = indexOfNoCase(text, end, at + 1)) {
        const char next = at + end.size() < text.size() ? text[at + end.size()] : '>';
        if (!HtmlScanner::isNameByte(next))
            return at;
    }
    return -1;
}

QByteArray lineBreakOf(QByteArrayView text)
{
    const qsizetype lf = text.indexOf('\n');
    if (lf < 0)
        return "\r\n";
    return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

QByteArray withBreaks(QByteArray s, const QByteArray &lineBreak)
{
    s.replace("\r\n", "\n");
    if (lineBreak != "\n")
        s.replace("\n", lineBreak);
    return s;
}

// A body split into its first line break, its middle and its last line break.
struct Body
{
    QByteArray lead;
    QByteArray middle;
    QByteArray trail;
};

Body splitBody(QByteArrayView body)
{
    Body b;
    if (body.startsWith("\r\n"))
        b.lead = "\r\n";
    else if (body.startsWith("\n"))
        b.lead = "\n";
    body = body.sliced(b.lead.size());
    if (body.endsWith("\r\n"))
        b.trail = "\r\n";
    else if (body.endsWith("\n"))
        b.trail = "\n";
    b.middle = body.chopped(b.trail.size()).toByteArray();
    return b;
}

// "mailto:" and "?subject=", as the builder writes them.
QByteArrayView mailPrefix()
{
    return fieldRow(C::MailLink, "href", "email").prefix;
}

QByteArrayView subjectMark()
{
    return fieldRow(C::MailLink, "href", "subject").prefix;
}

// Collects edits of the tag and of tags inside its content, and the new content if any.
class Rewrite
{
public:
    Rewrite(QByteArrayView text, const TagModel &tag, const FieldValues &before, const FieldValues &after)
        : m_text(text), m_tag(tag), m_before(before), m_after(after)
    {
    }

    bool changed(const QString &key) const { return m_before.text(key) != m_after.text(key); }
    bool changedCheck(const QString &key) const { return m_before.checked(key) != m_after.checked(key); }
    QString now(const QString &key) const { return m_after.text(key); }

    void set(const QByteArray &attribute, const std::optional<QByteArray> &value)
    {
        setAttribute(m_edits, m_tag, attribute, value);
    }

    void addBare(const QByteArray &attribute) { m_edits.append({.index = -1, .name = attribute, .value = std::nullopt}); }

    void setInner(const TagModel &inner, const QByteArray &attribute, const std::optional<QByteArray> &value)
    {
        QList<AttributeEdit> edits;
        setAttribute(edits, inner, attribute, value);
        m_inner.append({inner, edits});
    }

    void setContent(qsizetype to, const QByteArray &content)
    {
        m_contentEnd = to;
        m_content = content;
    }

    TextEdit result() const
    {
        TextEdit e{m_tag.start, m_tag.end, writeTag(m_text, m_tag, m_edits)};
        qsizetype at = m_tag.end;
        if (m_content) {
            e.bytes += *m_content;
            at = m_contentEnd;
        } else {
            for (const auto &[inner, edits] : m_inner) {
                e.bytes += m_text.sliced(at, inner.start - at);
                e.bytes += writeTag(m_text, inner, edits);
                at = inner.end;
            }
        }
        e.to = at;
        return e;
    }

private:
    QByteArrayView m_text;
    const TagModel &m_tag;
    const FieldValues &m_before;
    const FieldValues &m_after;
    QList<AttributeEdit> m_edits;
    QList<std::pair<TagModel, QList<AttributeEdit>>> m_inner; // in page order
    std::optional<QByteArray> m_content;
    qsizetype m_contentEnd = 0;
};

// The start tags inside the element's content, up to its end tag.
QList<TagModel> innerTags(QByteArrayView text, const TagModel &tag)
{
    QList<TagModel> tags;
    const qsizetype end = contentEnd(text, tag);
    if (end < 0)
        return tags;
    QList<qsizetype> starts;
    HtmlScanner::scan(text, tag.end, end, 0, [&](const HtmlToken &t) {
        if (t.kind == HtmlKind::StartTag)
            starts.append(t.start);
        return true;
    });
    for (qsizetype start : std::as_const(starts)) {
        const TagReading r = readTagAt(text, start);
        if (r.problem == TagProblem::None && r.tag.end <= end)
            tags.append(r.tag);
    }
    return tags;
}

const TagModel *flashMovieParam(const QList<TagModel> &inner)
{
    for (const TagModel &t : inner)
        if (t.lowerName() == "param" && value(t, "name").toLower() == "movie")
            return &t;
    return nullptr;
}

const TagModel *innerEmbed(const QList<TagModel> &inner)
{
    for (const TagModel &t : inner)
        if (t.lowerName() == "embed")
            return &t;
    return nullptr;
}

QByteArrayView filePrefix()
{
    return fieldRow(C::Flash, "", "movie").prefix;
}

QByteArray movieOf(const QByteArray &address)
{
    return startsWithNoCase(address, filePrefix()) ? address.mid(filePrefix().size()) : address;
}

QByteArray movieAddress(const QByteArray &old, const QByteArray &movie)
{
    return startsWithNoCase(old, filePrefix()) ? old.first(filePrefix().size()) + movie : movie;
}

struct Option
{
    QByteArray value;
    QByteArray text;
};

// An option's text stands between its start tag and the next tag; the builder writes it in quotes.
QList<Option> optionsOf(QByteArrayView text, const TagModel &select)
{
    QList<Option> options;
    const qsizetype end = contentEnd(text, select);
    for (const TagModel &t : innerTags(text, select)) {
        if (t.lowerName() != "option")
            continue;
        qsizetype stop = t.end;
        while (stop < (end < 0 ? text.size() : end) && text[stop] != '<')
            ++stop;
        QByteArray shown = text.sliced(t.end, stop - t.end).toByteArray().trimmed();
        if (shown.size() >= 2 && shown.startsWith('"') && shown.endsWith('"'))
            shown = shown.mid(1, shown.size() - 2);
        const TagAttribute *v = t.attribute("value");
        options.append({v ? v->value : shown, shown});
    }
    return options;
}

// The table's plain rows: the attribute's value is the field's, after the prefix if it has one.
bool plainRow(const FieldAttribute &row)
{
    return row.rule == FieldRule::Value || row.rule == FieldRule::Required;
}

void readPlainFields(Composition builder, const TagModel &tag, FieldValues &f)
{
    for (const FieldAttribute &row : builderFields(builder).attributes) {
        if (!plainRow(row))
            continue;
        const QByteArray v = value(tag, row.attribute);
        const QByteArrayView prefix(row.prefix);
        f.setText(QString::fromLatin1(row.key), str(startsWithNoCase(v, prefix) ? v.mid(prefix.size()) : v));
    }
}

// A prefix stays as the tag wrote it: one the old value lacked is not added.
void rewritePlainFields(Composition builder, const TagModel &tag, Rewrite &r)
{
    const auto write = [&](const FieldAttribute &row) {
        const QString key = QString::fromLatin1(row.key);
        if (!r.changed(key))
            return;
        const QByteArray now = bytes(r.now(key));
        const QByteArray old = value(tag, row.attribute);
        const QByteArrayView prefix(row.prefix);
        const bool keepPrefix = old.isEmpty() || startsWithNoCase(old, prefix);
        r.set(row.attribute, now.isEmpty() && row.rule == FieldRule::Value
                                 ? std::nullopt
                                 : std::optional((keepPrefix ? prefix.toByteArray() : QByteArray()) + now));
    };
    for (bool last : {false, true})
        for (const FieldAttribute &row : builderFields(builder).attributes)
            if (plainRow(row) && row.addedLast == last)
                write(row);
}

} // namespace

std::optional<Composition> builderFor(QByteArrayView text, const TagModel &tag)
{
    if (tag.endTag)
        return std::nullopt;
    const QByteArray name = tag.lowerName();
    if (name == "a") {
        const TagAttribute *href = tag.attribute("href");
        if (href)
            return startsWithNoCase(href->value, mailPrefix()) ? C::MailLink : C::Hyperlink;
        return tag.attribute("name") ? std::optional(C::Anchor) : std::nullopt;
    }
    if (name == "img")
        return C::Image;
    if (name == "embed")
        return C::Video;
    if (name == "bgsound")
        return C::BackgroundSound;
    if (name == "object") {
        if (value(tag, "classid").toUpper().contains("D27CDB6E") || flashMovieParam(innerTags(text, tag)))
            return C::Flash;
        return std::nullopt;
    }
    if (name == "link")
        return value(tag, "rel").toLower().split(' ').contains("stylesheet") ? std::optional(C::StylesheetLink)
                                                                              : std::nullopt;
    if (name == "script")
        return contentEnd(text, tag) >= 0 ? std::optional(C::Script) : std::nullopt;
    if (name == "input") {
        const QByteArray type = value(tag, "type").toLower();
        if (!tag.attribute("type") || type == "text" || type == "password")
            return C::TextInput;
        if (type == "button" || type == "submit" || type == "reset")
            return C::ButtonInput;
        return std::nullopt;
    }
    if (name == "textarea")
        return contentEnd(text, tag) >= 0 ? std::optional(C::TextArea) : std::nullopt;
    if (name == "form")
        return C::Form;
    if (name == "select")
        return contentEnd(text, tag) >= 0 ? std::optional(C::Select) : std::nullopt;
    return std::nullopt;
}

FieldValues fieldsFromTag(Composition builder, QByteArrayView text, const TagModel &tag)
{
    FieldValues f;
    readPlainFields(builder, tag, f);
    const auto put = [&](const char *key, const QByteArray &v) { f.setText(QString::fromLatin1(key), str(v)); };
    switch (builder) {
    case C::MailLink: {
        const QByteArray address = value(tag, "href").mid(mailPrefix().size());
        const qsizetype mark = indexOfNoCase(address, subjectMark(), 0);
        put("email", mark < 0 ? address : address.left(mark));
        put("subject", mark < 0 ? QByteArray() : address.mid(mark + subjectMark().size()));
        break;
    }
    case C::Flash: {
        const QList<TagModel> inner = innerTags(text, tag);
        const TagModel *param = flashMovieParam(inner);
        const TagModel *embed = innerEmbed(inner);
        put("movie", movieOf(param ? value(*param, "value") : embed ? value(*embed, "src") : QByteArray()));
        break;
    }
    case C::Script: {
        const qsizetype end = contentEnd(text, tag);
        put("content", splitBody(text.sliced(tag.end, std::max<qsizetype>(end - tag.end, 0))).middle);
        break;
    }
    case C::TextInput: {
        const bool password = value(tag, "type").toLower() == "password";
        f.setChecked(QStringLiteral("password"), password);
        f.setChecked(QStringLiteral("plain"), !password);
        break;
    }
    case C::TextArea: {
        const qsizetype end = contentEnd(text, tag);
        const Body body = splitBody(text.sliced(tag.end, std::max<qsizetype>(end - tag.end, 0)));
        QStringList lines;
        if (!body.middle.isEmpty() || !body.lead.isEmpty())
            for (const QByteArray &line : QByteArray(body.middle).replace("\r\n", "\n").split('\n'))
                lines.append(str(line));
        f.setItems(QStringLiteral("lines"), lines);
        break;
    }
    case C::Select: {
        f.setChecked(QStringLiteral("multiple"), tag.attribute("multiple") != nullptr);
        QStringList values, texts;
        for (const Option &o : optionsOf(text, tag)) {
            values.append(str(o.value));
            texts.append(str(o.text));
        }
        f.setItems(QStringLiteral("values"), values);
        f.setItems(QStringLiteral("texts"), texts);
        break;
    }
    default:
        break;
    }
    return f;
}

TextEdit rewriteFromFields(Composition builder, QByteArrayView text, const TagModel &tag, const FieldValues &before,
                           const FieldValues &after)
{
    Rewrite r(text, tag, before, after);
    rewritePlainFields(builder, tag, r);
    switch (builder) {
    case C::MailLink:
        if (r.changed(QStringLiteral("email")) || r.changed(QStringLiteral("subject"))) {
            const QByteArray old = value(tag, "href");
            const QByteArray subject = bytes(r.now(QStringLiteral("subject")));
            const bool hadMark = indexOfNoCase(old, subjectMark(), 0) >= 0;
            // The prefix keeps its letter case.
            r.set("href", old.first(mailPrefix().size()) + bytes(r.now(QStringLiteral("email")))
                                  + (subject.isEmpty() && !hadMark ? QByteArray() : subjectMark().toByteArray() + subject));
        }
        break;
    case C::Flash:
        if (r.changed(QStringLiteral("movie"))) {
            const QByteArray movie = bytes(r.now(QStringLiteral("movie")));
            const QList<TagModel> inner = innerTags(text, tag);
            for (const TagModel &t : inner) {
                if (&t == flashMovieParam(inner))
                    r.setInner(t, "value", movieAddress(value(t, "value"), movie));
                else if (&t == innerEmbed(inner))
                    r.setInner(t, "src", movieAddress(value(t, "src"), movie));
            }
        }
        break;
    case C::Script: {
        // The type follows the language where it was "text/" and the old language.
        if (r.changed(QStringLiteral("language"))) {
            const QByteArray language = bytes(r.now(QStringLiteral("language")));
            const QByteArray typePrefix = fieldRow(C::Script, "type", "language").prefix;
            const QByteArray oldType = typePrefix + value(tag, "language").toLower();
            if (tag.attribute("type") && value(tag, "type").toLower() == oldType && !language.isEmpty())
                r.set("type", typePrefix + language);
        }
        const QString oldContent = before.text(QStringLiteral("content"));
        const QString newContent = r.now(QStringLiteral("content"));
        if (QString(oldContent).replace(QLatin1String("\r\n"), QLatin1String("\n"))
            != QString(newContent).replace(QLatin1String("\r\n"), QLatin1String("\n"))) {
            const qsizetype end = contentEnd(text, tag);
            const QByteArrayView old = text.sliced(tag.end, end - tag.end);
            Body body = splitBody(old);
            const QByteArray lineBreak = lineBreakOf(old.isEmpty() ? text : old);
            if (old.isEmpty())
                body.lead = body.trail = lineBreak;
            r.setContent(end, body.lead + withBreaks(bytes(newContent), lineBreak) + body.trail);
        }
        break;
    }
    case C::TextInput:
        if (r.changedCheck(QStringLiteral("password")) && after.checked(QStringLiteral("password")))
            r.set("type", "password");
        else if (before.checked(QStringLiteral("password")) && after.checked(QStringLiteral("plain")))
            r.set("type", std::nullopt);
        break;
    case C::TextArea: {
        const QStringList lines = after.items(QStringLiteral("lines"));
        if (lines != before.items(QStringLiteral("lines"))) {
            const qsizetype end = contentEnd(text, tag);
            const QByteArrayView old = text.sliced(tag.end, end - tag.end);
            Body body = splitBody(old);
            const QByteArray lineBreak = lineBreakOf(old.isEmpty() ? text : old);
            if (old.isEmpty() || body.lead.isEmpty())
                body.lead = lineBreak;
            if (body.trail.isEmpty())
                body.trail = lineBreak;
            r.setContent(end, lines.isEmpty() ? QByteArray() : body.lead + bytes(lines.join(str(lineBreak))) + body.trail);
        }
        break;
    }
    case C::Select: {
        if (r.changedCheck(QStringLiteral("multiple"))) {
            // The builder pairs "multiple" with eight rows and a single choice with one.
            const QByteArray size = value(tag, "size");
            if (after.checked(QStringLiteral("multiple"))) {
                r.addBare("multiple");
                if (size == "1")
                    r.set("size", "8");
            } else {
                r.set("multiple", std::nullopt);
                if (size == "8")
                    r.set("size", "1");
            }
        }
        const QStringList values = after.items(QStringLiteral("values"));
        const QStringList texts = after.items(QStringLiteral("texts"));
        if (values != before.items(QStringLiteral("values")) || texts != before.items(QStringLiteral("texts"))) {
            const qsizetype end = contentEnd(text, tag);
            const QByteArray lineBreak = lineBreakOf(text.sliced(tag.start, end - tag.start));
            // Written as the builder writes them: the value list decides how many there are.
            QByteArray options = lineBreak;
            for (qsizetype i = 0; i < values.size(); ++i)
                options += "<option value=\"" + bytes(values[i]) + "\">\"" + bytes(i < texts.size() ? texts[i] : QString())
                        + "\"</option>" + lineBreak;
            r.setContent(end, options);
        }
        break;
    }
    default:
        break;
    }
    return r.result();
}

}

namespace markup {

QList<AttributeRow> attributeRows(const TagModel &tag)
{
    QList<AttributeRow> rows;
    for (int i = 0; i < tag.attributes.size(); ++i) {
        const TagAttribute &a = tag.attributes[i];
        rows.append({.index = i, .name = a.name, .value = a.value, .hasValue = a.hasValue()});
    }
    return rows;
}

QList<AttributeEdit> editsFromRows(const TagModel &tag, const QList<AttributeRow> &rows)
{
    QList<AttributeEdit> edits;
    QList<bool> kept(tag.attributes.size(), false);
    for (const AttributeRow &row : rows) {
        if (row.index < 0 || row.index >= tag.attributes.size()) {
            if (!row.name.isEmpty())
                edits.append({.index = -1,
                              .name = row.name,
                              .value = row.hasValue ? std::optional(row.value) : std::nullopt});
            continue;
        }
        kept[row.index] = true;
        const TagAttribute &a = tag.attributes[row.index];
        if (a.asp)
            continue; // shown as it stands, kept as it stands
        AttributeEdit e{.index = row.index, .name = std::nullopt, .value = std::nullopt};
        if (row.name != a.name && !row.name.isEmpty())
            e.name = row.name;
        if (row.value != a.value || (row.hasValue && !a.hasValue() && !row.value.isEmpty()))
            e.value = row.value;
        if (e.name || e.value)
            edits.append(e);
    }
    for (int i = 0; i < kept.size(); ++i)
        if (!kept[i])
            edits.append({.index = i, .remove = true, .name = std::nullopt, .value = std::nullopt});
    return edits;
}

TextEdit narrowed(QByteArrayView text, TextEdit edit)
{
    const QByteArrayView old = text.sliced(edit.from, edit.to - edit.from);
    qsizetype head = 0;
    while (head < old.size() && head < edit.bytes.size() && old[head] == edit.bytes[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < edit.bytes.size() - head
           && old[old.size() - 1 - tail] == edit.bytes[edit.bytes.size() - 1 - tail])
        ++tail;
    // Whole characters only: a UTF-8 sequence is replaced whole or not at all.
    const auto continuation = [](char c) { return (uchar(c) & 0xC0) == 0x80; };
    const auto splits = [&](QByteArrayView bytes, qsizetype at) { return at < bytes.size() && continuation(bytes[at]); };
    while (head > 0 && (splits(old, head) || splits(edit.bytes, head)))
        --head;
    while (tail > 0 && (splits(old, old.size() - tail) || splits(edit.bytes, edit.bytes.size() - tail)))
        --tail;
    TextEdit out;
    out.from = edit.from + head;
    out.to = edit.to - tail;
    out.bytes = edit.bytes.sliced(head, edit.bytes.size() - head - tail);
    return out;
}

}
