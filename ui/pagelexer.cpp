#include "ui/pagelexer.h"
#include <Qsci/qsciscintilla.h>
#include <QSet>
#include <algorithm>
#include <functional>

/*
 * The scanner reads the page byte by byte. Everything that spans lines (comments, quoted
 * attribute values, the inside of a tag, ASP blocks, script blocks, block comments of script)
 * is a mode kept in the line state at the end of each line, so colouring can start again at
 * any line. Everything else (tag names, entities, strings and comments of ASP and script,
 * words) is read as one token within its line, and is given up at the end of the line; so
 * colouring from the start and colouring again from any line give the same styles.
 *
 * Mode changes happen only at ASCII bytes, which are never part of a UTF-8 sequence, so a
 * character never gets two styles.
 */

namespace {

using H = QsciLexerHTML;

enum Mode : int {
    Text,
    Tag,          // inside a tag, after its name
    DoubleQuoted, // attribute value in double quotes
    SingleQuoted,
    Comment,      // <!-- -->
    Sgml,         // <!DOCTYPE ...>
    Cdata,        // <![CDATA[ ]]>
    Processing,   // <? ?>
    Asp,          // <% %>
    AspDirective, // <%@ %>
    Script,       // between <script ...> and </script>
    ScriptComment // /* */ inside a script
};

enum class Language : int { JavaScript, VBScript };

// What carries over from one line to the next, packed into the editor's line state.
struct State
{
    Mode mode = Text;
    Mode aspReturn = Text;  // the mode an ASP block returns to
    bool scriptNext = false; // the tag being read opens a script: its end starts the script
    Language language = Language::JavaScript;

    int pack() const { return int(mode) | int(aspReturn) << 4 | int(scriptNext) << 8 | int(language) << 9; }
    static State unpack(int packed)
    {
        State s;
        s.mode = Mode(packed & 0xF);
        s.aspReturn = Mode(packed >> 4 & 0xF);
        s.scriptNext = (packed >> 8 & 1) != 0;
        s.language = Language(packed >> 9 & 1);
        if (s.mode > ScriptComment || s.aspReturn > ScriptComment)
            return State{};
        return s;
    }
};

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

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isAlpha(c) || isDigit(c) || c == '_';
}

bool isNameChar(char c)
{
    return isWordChar(c) || c == '-' || c == ':' || c == '.';
}

bool isEol(char c)
{
    return c == '\r' || c == '\n';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || isEol(c);
}

int styleOf(const State &s)
{
    switch (s.mode) {
    case Text: return H::Default;
    case Tag: return H::OtherInTag;
    case DoubleQuoted: return H::HTMLDoubleQuotedString;
    case SingleQuoted: return H::HTMLSingleQuotedString;
    case Comment: return H::HTMLComment;
    case Sgml: return H::SGMLDefault;
    case Cdata: return H::CDATA;
    case Processing: return H::XMLStart;
    case Asp: return H::ASPVBScriptDefault;
    case AspDirective: return H::ASPAtStart;
    case Script: return s.language == Language::VBScript ? H::VBScriptDefault : H::JavaScriptDefault;
    case ScriptComment: return H::JavaScriptComment;
    }
    return H::Default;
}

// One pass over text[from, to); text[to, size) is only looked at ahead.
class Scanner
{
public:
    using Emit = std::function<void(int length, int style)>;
    using LineEnd = std::function<void(int state)>;

    Scanner(QByteArrayView text, State state, Emit onRun, LineEnd onLineEnd)
        : m_text(text), m_state(state), m_emit(std::move(onRun)), m_lineEnd(std::move(onLineEnd))
    {
    }

    void run(qsizetype from, qsizetype to)
    {
        m_i = m_runStart = from;
        while (m_i < to)
            step();
        flush();
    }

private:
    char at(qsizetype k) const { return k < m_text.size() ? m_text[k] : '\0'; }

    bool startsWith(qsizetype k, const char *s, bool anyCase = false) const
    {
        for (; *s; ++s, ++k) {
            char c = at(k);
            if (anyCase && c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != *s)
                return false;
        }
        return true;
    }

    void colour(qsizetype to, int style)
    {
        if (to > m_runStart) {
            m_emit(int(to - m_runStart), style);
            m_runStart = to;
        }
    }

    void flush() { colour(m_i, styleOf(m_state)); }

    // One byte in the current mode; the end of a line passes its state on.
    void advance()
    {
        const char c = m_text[m_i++];
        if (c == '\n' || (c == '\r' && at(m_i) != '\n')) {
            m_value = false;
            m_lineEnd(m_state.pack());
        }
    }

    // A token of `style` from here to `to`, all within the line.
    void token(qsizetype to, int style)
    {
        flush();
        colour(to, style);
        m_i = to;
    }

    qsizetype wordEnd(qsizetype k, bool (*part)(char)) const
    {
        while (k < m_text.size() && part(m_text[k]))
            ++k;
        return k;
    }

    // A string or comment that runs to `quote` (included) or to the end of the line, whichever
    // comes first; `stops` ends it early without being part of it.
    qsizetype lineToken(qsizetype k, char quote, const char *stop, bool escapes) const
    {
        while (k < m_text.size() && !isEol(m_text[k])) {
            if (stop && startsWith(k, stop, true))
                return k;
            if (escapes && m_text[k] == '\\' && k + 1 < m_text.size() && !isEol(m_text[k + 1])) {
                k += 2;
                continue;
            }
            if (quote && m_text[k] == quote)
                return k + 1;
            ++k;
        }
        return k;
    }

    void enterAsp(Mode returnTo)
    {
        flush();
        m_state.aspReturn = returnTo;
        if (at(m_i + 2) == '@') {
            m_state.mode = AspDirective;
            m_i += 3;
        } else {
            colour(m_i + 2, H::ASPStart);
            m_i += 2;
            m_state.mode = Asp;
        }
    }

    void leaveAsp(int style)
    {
        flush();
        m_i += 2;
        colour(m_i, style);
        m_state.mode = m_state.aspReturn;
        m_state.aspReturn = Text;
    }

    void step()
    {
        switch (m_state.mode) {
        case Text: text(); break;
        case Tag: inTag(); break;
        case DoubleQuoted: quoted('"', H::HTMLDoubleQuotedString); break;
        case SingleQuoted: quoted('\'', H::HTMLSingleQuotedString); break;
        case Comment: until("-->", H::HTMLComment); break;
        case Sgml: until(">", H::SGMLDefault); break;
        case Cdata: until("]]>", H::CDATA); break;
        case Processing: until("?>", H::XMLStart); break;
        case Asp: asp(); break;
        case AspDirective:
            if (startsWith(m_i, "%>"))
                leaveAsp(H::ASPAtStart);
            else
                advance();
            break;
        case Script: script(); break;
        case ScriptComment:
            if (startsWith(m_i, "</script", true)) {
                flush();
                m_state.mode = Text;
            } else if (startsWith(m_i, "*/")) {
                m_i += 2;
                flush();
                m_state.mode = Script;
            } else {
                advance();
            }
            break;
        }
    }

    void until(const char *end, int style)
    {
        if (!startsWith(m_i, end)) {
            advance();
            return;
        }
        m_i += qsizetype(qstrlen(end));
        colour(m_i, style);
        m_state.mode = Text;
    }

    void text()
    {
        const char c = m_text[m_i];
        if (c == '<') {
            if (startsWith(m_i, "<%")) {
                enterAsp(Text);
                return;
            }
            Mode mode = Text;
            qsizetype skip = 0;
            if (startsWith(m_i, "<!--"))
                mode = Comment, skip = 4;
            else if (startsWith(m_i, "<![CDATA["))
                mode = Cdata, skip = 9;
            else if (startsWith(m_i, "<!"))
                mode = Sgml, skip = 2;
            else if (startsWith(m_i, "<?"))
                mode = Processing, skip = 2;
            if (mode != Text) {
                flush();
                m_state.mode = mode;
                m_i += skip;
                return;
            }
            const bool closing = at(m_i + 1) == '/';
            const qsizetype nameStart = m_i + (closing ? 2 : 1);
            if (isAlpha(at(nameStart))) {
                const qsizetype nameEnd = wordEnd(nameStart, isNameChar);
                const QByteArray name = m_text.sliced(nameStart, nameEnd - nameStart).toByteArray().toLower();
                token(nameEnd, words().html.contains(name) ? H::Tag : H::UnknownTag);
                m_state.mode = Tag;
                m_state.scriptNext = !closing && name == "script";
                m_state.language = Language::JavaScript;
                m_value = false;
                return;
            }
        } else if (c == '&' && (isAlpha(at(m_i + 1)) || at(m_i + 1) == '#')) {
            const qsizetype end = wordEnd(m_i + 1, [](char ch) { return isWordChar(ch) || ch == '#'; });
            if (at(end) == ';') {
                token(end + 1, H::Entity);
                return;
            }
        }
        advance();
    }

    void inTag()
    {
        const char c = m_text[m_i];
        if (c == '>' || (c == '/' && at(m_i + 1) == '>')) {
            token(m_i + (c == '>' ? 1 : 2), c == '>' ? H::Tag : H::XMLTagEnd);
            m_state.mode = m_state.scriptNext && c == '>' ? Script : Text;
            m_state.scriptNext = false;
            return;
        }
        if (c == '<') {
            if (startsWith(m_i, "<%")) {
                enterAsp(Tag);
                return;
            }
            // A tag left open: the next one starts here.
            flush();
            m_state.mode = Text;
            m_state.scriptNext = false;
            return;
        }
        if (c == '"' || c == '\'') {
            flush();
            m_state.mode = c == '"' ? DoubleQuoted : SingleQuoted;
            ++m_i;
            m_value = false;
            return;
        }
        if (c == '=') {
            m_value = true;
            advance();
            return;
        }
        if (isSpace(c)) {
            advance();
            return;
        }
        if (m_value) {
            // An unquoted value runs to a blank or the end of the tag.
            qsizetype end = m_i;
            while (end < m_text.size() && !isSpace(m_text[end]) && m_text[end] != '>' && m_text[end] != '<')
                ++end;
            const QByteArrayView value = m_text.sliced(m_i, end - m_i);
            bool number = true;
            for (char ch : value)
                number = number && (isDigit(ch) || ch == '.' || ch == '%');
            noteLanguage(value);
            token(end, number ? H::HTMLNumber : H::HTMLValue);
            m_value = false;
            return;
        }
        if (isAlpha(c) || c == '_' || c == ':') {
            const qsizetype end = wordEnd(m_i, isNameChar);
            const QByteArray name = m_text.sliced(m_i, end - m_i).toByteArray().toLower();
            token(end, words().html.contains(name) ? H::Attribute : H::UnknownAttribute);
            return;
        }
        advance();
    }

    void quoted(char quote, int style)
    {
        if (m_text[m_i] == quote) {
            ++m_i;
            colour(m_i, style);
            m_state.mode = Tag;
            return;
        }
        if (startsWith(m_i, "<%")) {
            enterAsp(m_state.mode);
            return;
        }
        // The language of a script tag comes from its attribute values.
        if (m_state.scriptNext && startsWith(m_i, "vbs", true))
            m_state.language = Language::VBScript;
        advance();
    }

    void noteLanguage(QByteArrayView value)
    {
        if (m_state.scriptNext && value.toByteArray().toLower().contains("vbs"))
            m_state.language = Language::VBScript;
    }

    void asp()
    {
        if (startsWith(m_i, "%>")) {
            leaveAsp(H::ASPStart);
            return;
        }
        const char c = m_text[m_i];
        if (c == '"') {
            token(lineToken(m_i + 1, '"', "%>", false), H::ASPVBScriptString);
        } else if (c == '\'') {
            token(lineToken(m_i + 1, 0, "%>", false), H::ASPVBScriptComment);
        } else if (isAlpha(c)) {
            const qsizetype end = wordEnd(m_i, isWordChar);
            const QByteArray word = m_text.sliced(m_i, end - m_i).toByteArray().toLower();
            token(end, words().vbScript.contains(word) ? H::ASPVBScriptKeyword : H::ASPVBScriptIdentifier);
        } else if (isDigit(c)) {
            token(wordEnd(m_i, isWordChar), H::ASPVBScriptNumber);
        } else {
            advance();
        }
    }

    void script()
    {
        if (startsWith(m_i, "</script", true)) {
            flush();
            m_state.mode = Text;
            return;
        }
        if (startsWith(m_i, "<%")) {
            enterAsp(Script);
            return;
        }
        const char c = m_text[m_i];
        if (m_state.language == Language::VBScript) {
            if (c == '\'')
                token(lineToken(m_i + 1, 0, "</script", false), H::VBScriptComment);
            else if (c == '"')
                token(lineToken(m_i + 1, '"', "</script", false), H::VBScriptString);
            else if (isAlpha(c))
                word(words().vbScript, true, H::VBScriptKeyword, H::VBScriptIdentifier);
            else if (isDigit(c))
                token(wordEnd(m_i, isWordChar), H::VBScriptNumber);
            else
                advance();
            return;
        }
        if (startsWith(m_i, "/*")) {
            flush();
            m_i += 2;
            m_state.mode = ScriptComment;
        } else if (startsWith(m_i, "//")) {
            token(lineToken(m_i + 2, 0, "</script", false), H::JavaScriptCommentLine);
        } else if (c == '"' || c == '\'') {
            token(lineToken(m_i + 1, c, "</script", true),
                  c == '"' ? H::JavaScriptDoubleQuotedString : H::JavaScriptSingleQuotedString);
        } else if (isAlpha(c) || c == '_' || c == '$') {
            word(words().javaScript, false, H::JavaScriptKeyword, H::JavaScriptWord);
        } else if (isDigit(c)) {
            token(wordEnd(m_i, isWordChar), H::JavaScriptNumber);
        } else if (uchar(c) < 0x80 && !isSpace(c)) {
            token(m_i + 1, H::JavaScriptSymbol);
        } else {
            advance();
        }
    }

    void word(const QSet<QByteArray> &keywords, bool anyCase, int keyword, int other)
    {
        const qsizetype end = wordEnd(m_i, [](char ch) { return isWordChar(ch) || ch == '$'; });
        QByteArray w = m_text.sliced(m_i, end - m_i).toByteArray();
        if (anyCase)
            w = w.toLower();
        token(end, keywords.contains(w) ? keyword : other);
    }

    QByteArrayView m_text;
    State m_state;
    Emit m_emit;
    LineEnd m_lineEnd;
    qsizetype m_i = 0;
    qsizetype m_runStart = 0;
    bool m_value = false; // after '=' in a tag, until the value or the end of the line
};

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
    Scanner scanner(
        text, State{}, [&](int length, int style) { runs.append({length, style}); }, [](int) {});
    scanner.run(0, text.size());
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
    const State start = line > 0 ? State::unpack(int(e->SendScintilla(S::SCI_GETLINESTATE, line - 1))) : State{};
    const auto *data = static_cast<const char *>(e->SendScintillaPtrResult(S::SCI_GETCHARACTERPOINTER));

    QList<Run> runs;
    QList<int> states;
    Scanner scanner(
        QByteArrayView(data, length), start, [&](int n, int style) { runs.append({n, style}); },
        [&](int state) { states.append(state); });
    scanner.run(from, to);

    e->SendScintilla(S::SCI_STARTSTYLING, from);
    for (const Run &run : std::as_const(runs))
        e->SendScintilla(S::SCI_SETSTYLING, run.length, run.style);
    for (int state : std::as_const(states))
        e->SendScintilla(S::SCI_SETLINESTATE, line++, state);
}
