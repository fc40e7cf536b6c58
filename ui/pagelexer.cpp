#include "ui/pagelexer.h"
#include "markup/htmlscanner.h"
#include <Qsci/qsciscintilla.h>
#include <QSet>
#include <algorithm>

// The scanner in markup/ says what each stretch of the page is; this file only says how it looks.

namespace {

using H = QsciLexerHTML;
using markup::HtmlKind;
using markup::HtmlScanner;
using markup::HtmlToken;

QSet<QByteArray> wordSet(const char *words, bool lower)
{
    QSet<QByteArray> set;
    for (const QByteArray &word : QByteArray(words ? words : "").split(' '))
        if (!word.isEmpty())
            set.insert(lower ? word.toLower() : word);
    return set;
}

struct Words
{
    QSet<QByteArray> html;
    QSet<QByteArray> javaScript;
    QSet<QByteArray> vbScript;
};

const Words &words()
{
    static const Words w = [] {
        const QsciLexerHTML reference;
        return Words{wordSet(reference.keywords(1), true), wordSet(reference.keywords(2), false),
                     wordSet(reference.keywords(3), true)};
    }();
    return w;
}

bool isNumber(QByteArrayView value)
{
    for (char ch : value)
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '%'))
            return false;
    return true;
}

int styleOf(QByteArrayView text, const HtmlToken &t)
{
    const QByteArrayView bytes = text.sliced(t.start, t.end - t.start);
    const auto known = [&](const QSet<QByteArray> &set, qsizetype skip, bool lower) {
        const QByteArray word = bytes.sliced(skip).toByteArray();
        return set.contains(lower ? word.toLower() : word);
    };
    switch (t.kind) {
    case HtmlKind::Text: return H::Default;
    case HtmlKind::StartTag: return known(words().html, 1, true) ? H::Tag : H::UnknownTag;
    case HtmlKind::EndTag: return known(words().html, 2, true) ? H::Tag : H::UnknownTag;
    case HtmlKind::TagSpace:
    case HtmlKind::Equals: return H::OtherInTag;
    case HtmlKind::AttributeName: return known(words().html, 0, true) ? H::Attribute : H::UnknownAttribute;
    case HtmlKind::DoubleQuoted: return H::HTMLDoubleQuotedString;
    case HtmlKind::SingleQuoted: return H::HTMLSingleQuotedString;
    case HtmlKind::Unquoted: return isNumber(bytes) ? H::HTMLNumber : H::HTMLValue;
    case HtmlKind::TagClose: return H::Tag;
    case HtmlKind::EmptyTagClose: return H::XMLTagEnd;
    case HtmlKind::Entity: return H::Entity;
    case HtmlKind::Comment: return H::HTMLComment;
    case HtmlKind::Declaration: return H::SGMLDefault;
    case HtmlKind::Cdata: return H::CDATA;
    case HtmlKind::Processing: return H::XMLStart;
    case HtmlKind::AspDelimiter: return H::ASPStart;
    case HtmlKind::AspText: return H::ASPVBScriptDefault;
    case HtmlKind::AspString: return H::ASPVBScriptString;
    case HtmlKind::AspComment: return H::ASPVBScriptComment;
    case HtmlKind::AspWord: return known(words().vbScript, 0, true) ? H::ASPVBScriptKeyword : H::ASPVBScriptIdentifier;
    case HtmlKind::AspNumber: return H::ASPVBScriptNumber;
    case HtmlKind::AspDirective: return H::ASPAtStart;
    case HtmlKind::ScriptText: return H::JavaScriptDefault;
    case HtmlKind::ScriptBlockComment: return H::JavaScriptComment;
    case HtmlKind::ScriptLineComment: return H::JavaScriptCommentLine;
    case HtmlKind::ScriptDoubleQuoted: return H::JavaScriptDoubleQuotedString;
    case HtmlKind::ScriptSingleQuoted: return H::JavaScriptSingleQuotedString;
    case HtmlKind::ScriptWord: return known(words().javaScript, 0, false) ? H::JavaScriptKeyword : H::JavaScriptWord;
    case HtmlKind::ScriptNumber: return H::JavaScriptNumber;
    case HtmlKind::ScriptSymbol: return H::JavaScriptSymbol;
    case HtmlKind::VbScriptText: return H::VBScriptDefault;
    case HtmlKind::VbScriptComment: return H::VBScriptComment;
    case HtmlKind::VbScriptString: return H::VBScriptString;
    case HtmlKind::VbScriptWord: return known(words().vbScript, 0, true) ? H::VBScriptKeyword : H::VBScriptIdentifier;
    case HtmlKind::VbScriptNumber: return H::VBScriptNumber;
    }
    return H::Default;
}

// Styles `text[from, to)` from `state`, one run per token.
HtmlScanner::State styleRuns(QByteArrayView text, qsizetype from, qsizetype to, HtmlScanner::State state,
                             QList<PageLexer::Run> &runs, const HtmlScanner::LineEndSink &onLineEnd = {})
{
    return HtmlScanner::scan(
        text, from, to, state,
        [&](const HtmlToken &t) {
            runs.append({int(t.end - t.start), styleOf(text, t)});
            return true;
        }, onLineEnd);
}

} // namespace

PageLexer::PageLexer(QObject *parent) : QsciLexerHTML(parent)
{
}

const char *PageLexer::lexer() const
{
    return nullptr;
}

int PageLexer::lexerId() const
{
    return QsciScintillaBase::SCLEX_CONTAINER;
}

void PageLexer::setEditor(QsciScintilla *editor)
{
    if (m_attached)
        disconnect(m_attached, &QsciScintillaBase::SCN_STYLENEEDED, this, nullptr);
    QsciLexerHTML::setEditor(editor);
    m_attached = editor;
    if (editor)
        connect(editor, &QsciScintillaBase::SCN_STYLENEEDED, this, &PageLexer::styleNeeded);
}

QList<PageLexer::Run> PageLexer::scan(QByteArrayView text)
{
    QList<Run> runs;
    styleRuns(text, 0, text.size(), 0, runs);
    return runs;
}

void PageLexer::styleNeeded(int position)
{
    QsciScintilla *e = m_attached;
    if (!e)
        return;
    using S = QsciScintillaBase;
    // A page too large for colours has no style bytes: it only needs to count as styled.
    if (e->SendScintilla(S::SCI_GETDOCUMENTOPTIONS) & S::SC_DOCUMENTOPTION_STYLES_NONE) {
        const long styled = e->SendScintilla(S::SCI_GETENDSTYLED);
        e->SendScintilla(S::SCI_STARTSTYLING, styled);
        e->SendScintilla(S::SCI_SETSTYLING, std::max<long>(position - styled, 0), 0L);
        return;
    }
    const long length = e->SendScintilla(S::SCI_GETLENGTH);
    long line = e->SendScintilla(S::SCI_LINEFROMPOSITION, e->SendScintilla(S::SCI_GETENDSTYLED));
    const long from = e->SendScintilla(S::SCI_POSITIONFROMLINE, line);
    // Whole lines, so that every line that is coloured also passes its state on.
    const long lastLine = e->SendScintilla(S::SCI_LINEFROMPOSITION, std::max<long>(position - 1, from));
    const long nextLine = e->SendScintilla(S::SCI_POSITIONFROMLINE, lastLine + 1);
    const long to = nextLine < from || nextLine > length ? length : nextLine;
    const HtmlScanner::State start = line > 0 ? int(e->SendScintilla(S::SCI_GETLINESTATE, line - 1)) : 0;
    const auto *data = static_cast<const char *>(e->SendScintillaPtrResult(S::SCI_GETCHARACTERPOINTER));

    QList<Run> runs;
    QList<int> states;
    styleRuns(QByteArrayView(data, length), from, to, start, runs, [&](int state) { states.append(state); });

    e->SendScintilla(S::SCI_STARTSTYLING, from);
    for (const Run &run : std::as_const(runs))
        e->SendScintilla(S::SCI_SETSTYLING, run.length, run.style);
    for (int state : std::as_const(states))
        e->SendScintilla(S::SCI_SETLINESTATE, line++, state);
}
