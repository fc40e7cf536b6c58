#include "markup/htmlscanner.h"

/*
 * The scanner reads the page byte by byte. Everything that spans lines (comments, quoted
 * attribute values, the inside of a tag, ASP blocks, script blocks, block comments of script)
 * is a mode kept in the line state at the end of each line, so scanning can start again at
 * any line. Everything else (tag names, entities, strings and comments of ASP and script,
 * words) is read as one token within its line, and is given up at the end of the line; so
 * scanning from the start and scanning again from any line give the same tokens.
 *
 * Mode changes happen only at ASCII bytes, which are never part of a UTF-8 sequence, so a
 * character never falls into two tokens.
 */

namespace markup {

namespace {

using K = HtmlKind;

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
struct ScanState
{
    Mode mode = Text;
    Mode aspReturn = Text;  // the mode an ASP block returns to
    bool scriptNext = false; // the tag being read opens a script: its end starts the script
    Language language = Language::JavaScript;

    int pack() const { return int(mode) | int(aspReturn) << 4 | int(scriptNext) << 8 | int(language) << 9; }
    static ScanState unpack(int packed)
    {
        ScanState s;
        s.mode = Mode(packed & 0xF);
        s.aspReturn = Mode(packed >> 4 & 0xF);
        s.scriptNext = (packed >> 8 & 1) != 0;
        s.language = Language(packed >> 9 & 1);
        if (s.mode > ScriptComment || s.aspReturn > ScriptComment)
            return ScanState{};
        return s;
    }
};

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

HtmlKind kindOf(const ScanState &s)
{
    switch (s.mode) {
    case Text: return K::Text;
    case Tag: return K::TagSpace;
    case DoubleQuoted: return K::DoubleQuoted;
    case SingleQuoted: return K::SingleQuoted;
    case Comment: return K::Comment;
    case Sgml: return K::Declaration;
    case Cdata: return K::Cdata;
    case Processing: return K::Processing;
    case Asp: return K::AspText;
    case AspDirective: return K::AspDirective;
    case Script: return s.language == Language::VBScript ? K::VbScriptText : K::ScriptText;
    case ScriptComment: return K::ScriptBlockComment;
    }
    return K::Text;
}

// One pass over text[from, to); text[to, size) is only looked at ahead.
class Scanner
{
public:
    Scanner(QByteArrayView text, ScanState state, const HtmlScanner::TokenSink &onToken,
            const HtmlScanner::LineEndSink &onLineEnd)
        : m_text(text), m_state(state), m_emit(onToken), m_lineEnd(onLineEnd)
    {
    }

    void run(qsizetype from, qsizetype to)
    {
        m_i = m_runStart = from;
        while (m_i < to && !m_stopped)
            step();
        if (!m_stopped)
            flush();
    }

    ScanState state() const { return m_state; }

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

    void put(qsizetype to, HtmlKind kind)
    {
        if (to > m_runStart && !m_stopped) {
            if (m_emit && !m_emit(HtmlToken{kind, m_runStart, to}))
                m_stopped = true;
            m_runStart = to;
        }
    }

    void flush() { put(m_i, kindOf(m_state)); }

    // One byte in the current mode; the end of a line passes its state on.
    void advance()
    {
        const char c = m_text[m_i++];
        if (c == '\n' || (c == '\r' && at(m_i) != '\n')) {
            m_value = m_valueGoesOn = false;
            if (m_lineEnd)
                m_lineEnd(m_state.pack());
        }
    }

    // A token of `kind` from here to `to`, all within the line.
    void token(qsizetype to, HtmlKind kind)
    {
        flush();
        put(to, kind);
        m_i = to;
    }

    qsizetype wordEnd(qsizetype k, bool (*part)(char)) const
    {
        while (k < m_text.size() && part(m_text[k]))
            ++k;
        return k;
    }

    // A string or comment that runs to `quote` (included) or to the end of the line, whichever
    // comes first; `stop` ends it early without being part of it.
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
            put(m_i + 2, K::AspDelimiter);
            m_i += 2;
            m_state.mode = Asp;
        }
    }

    void leaveAsp(HtmlKind kind)
    {
        if (m_state.mode != AspDirective)
            flush();
        m_i += 2;
        put(m_i, kind);
        m_state.mode = m_state.aspReturn;
        m_state.aspReturn = Text;
    }

    void step()
    {
        switch (m_state.mode) {
        case Text: text(); break;
        case Tag: inTag(); break;
        case DoubleQuoted: quoted('"', K::DoubleQuoted); break;
        case SingleQuoted: quoted('\'', K::SingleQuoted); break;
        case Comment: until("-->", K::Comment); break;
        case Sgml: until(">", K::Declaration); break;
        case Cdata: until("]]>", K::Cdata); break;
        case Processing: until("?>", K::Processing); break;
        case Asp: asp(); break;
        case AspDirective:
            if (startsWith(m_i, "%>"))
                leaveAsp(K::AspDirective);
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

    void until(const char *end, HtmlKind kind)
    {
        if (!startsWith(m_i, end)) {
            advance();
            return;
        }
        m_i += qsizetype(qstrlen(end));
        put(m_i, kind);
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
                token(nameEnd, closing ? K::EndTag : K::StartTag);
                m_state.mode = Tag;
                m_state.scriptNext = !closing && nameEnd - nameStart == 6
                        && startsWith(nameStart, "script", true);
                m_state.language = Language::JavaScript;
                m_value = m_valueGoesOn = false;
                return;
            }
        } else if (c == '&' && (isAlpha(at(m_i + 1)) || at(m_i + 1) == '#')) {
            const qsizetype end = wordEnd(m_i + 1, [](char ch) { return isWordChar(ch) || ch == '#'; });
            if (at(end) == ';') {
                token(end + 1, K::Entity);
                return;
            }
        }
        advance();
    }

    void inTag()
    {
        const char c = m_text[m_i];
        if (c == '>' || (c == '/' && at(m_i + 1) == '>')) {
            token(m_i + (c == '>' ? 1 : 2), c == '>' ? K::TagClose : K::EmptyTagClose);
            m_state.mode = m_state.scriptNext && c == '>' ? Script : Text;
            m_state.scriptNext = false;
            return;
        }
        if (c == '<') {
            if (startsWith(m_i, "<%")) {
                // An ASP block where a value stands is part of it, and so is what follows it unbroken.
                m_valueGoesOn = m_value;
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
            m_value = m_valueGoesOn = false;
            return;
        }
        if (c == '=') {
            token(m_i + 1, K::Equals);
            m_value = true;
            return;
        }
        if (isSpace(c)) {
            if (m_valueGoesOn)
                m_value = m_valueGoesOn = false;
            advance();
            return;
        }
        if (m_value) {
            // An unquoted value runs to a blank or the end of the tag.
            qsizetype end = m_i;
            while (end < m_text.size() && !isSpace(m_text[end]) && m_text[end] != '>' && m_text[end] != '<')
                ++end;
            noteLanguage(m_text.sliced(m_i, end - m_i));
            token(end, K::Unquoted);
            m_value = m_valueGoesOn = startsWith(end, "<%");
            return;
        }
        if (isAlpha(c) || c == '_' || c == ':') {
            token(wordEnd(m_i, isNameChar), K::AttributeName);
            return;
        }
        advance();
    }

    void quoted(char quote, HtmlKind kind)
    {
        if (m_text[m_i] == quote) {
            ++m_i;
            put(m_i, kind);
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
            leaveAsp(K::AspDelimiter);
            return;
        }
        const char c = m_text[m_i];
        if (c == '"')
            token(lineToken(m_i + 1, '"', "%>", false), K::AspString);
        else if (c == '\'')
            token(lineToken(m_i + 1, 0, "%>", false), K::AspComment);
        else if (isAlpha(c))
            token(wordEnd(m_i, isWordChar), K::AspWord);
        else if (isDigit(c))
            token(wordEnd(m_i, isWordChar), K::AspNumber);
        else
            advance();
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
                token(lineToken(m_i + 1, 0, "</script", false), K::VbScriptComment);
            else if (c == '"')
                token(lineToken(m_i + 1, '"', "</script", false), K::VbScriptString);
            else if (isAlpha(c))
                word(K::VbScriptWord);
            else if (isDigit(c))
                token(wordEnd(m_i, isWordChar), K::VbScriptNumber);
            else
                advance();
            return;
        }
        if (startsWith(m_i, "/*")) {
            flush();
            m_i += 2;
            m_state.mode = ScriptComment;
        } else if (startsWith(m_i, "//")) {
            token(lineToken(m_i + 2, 0, "</script", false), K::ScriptLineComment);
        } else if (c == '"' || c == '\'') {
            token(lineToken(m_i + 1, c, "</script", true), c == '"' ? K::ScriptDoubleQuoted : K::ScriptSingleQuoted);
        } else if (isAlpha(c) || c == '_' || c == '$') {
            word(K::ScriptWord);
        } else if (isDigit(c)) {
            token(wordEnd(m_i, isWordChar), K::ScriptNumber);
        } else if (uchar(c) < 0x80 && !isSpace(c)) {
            token(m_i + 1, K::ScriptSymbol);
        } else {
            advance();
        }
    }

    void word(HtmlKind kind)
    {
        token(wordEnd(m_i, [](char ch) { return isWordChar(ch) || ch == '$'; }), kind);
    }

    QByteArrayView m_text;
    ScanState m_state;
    const HtmlScanner::TokenSink &m_emit;
    const HtmlScanner::LineEndSink &m_lineEnd;
    qsizetype m_i = 0;
    qsizetype m_runStart = 0;
    bool m_value = false; // after '=' in a tag, until the value or the end of the line
    bool m_valueGoesOn = false; // an unquoted value met an ASP block: it goes on until a blank
    bool m_stopped = false;
};

} // namespace

HtmlScanner::State HtmlScanner::scan(QByteArrayView text, qsizetype from, qsizetype to, State state,
                                     const TokenSink &onToken, const LineEndSink &onLineEnd)
{
    Scanner scanner(text, ScanState::unpack(state), onToken, onLineEnd);
    scanner.run(from, to);
    return scanner.state().pack();
}

QList<HtmlToken> HtmlScanner::tokens(QByteArrayView text)
{
    QList<HtmlToken> list;
    scan(text, 0, text.size(), 0, [&](const HtmlToken &t) {
        list.append(t);
        return true;
    });
    return list;
}

bool HtmlScanner::isText(State state)
{
    return ScanState::unpack(state).mode == Text;
}

bool HtmlScanner::isInAsp(State state)
{
    const Mode m = ScanState::unpack(state).mode;
    return m == Asp || m == AspDirective;
}

bool HtmlScanner::isInScript(State state)
{
    const Mode m = ScanState::unpack(state).mode;
    return m == Script || m == ScriptComment;
}

bool HtmlScanner::isInComment(State state)
{
    const Mode m = ScanState::unpack(state).mode;
    return m == Comment || m == Cdata || m == Sgml || m == Processing;
}

bool HtmlScanner::isInQuotedValue(State state)
{
    const Mode m = ScanState::unpack(state).mode;
    return m == DoubleQuoted || m == SingleQuoted;
}

bool HtmlScanner::isNameByte(char c)
{
    return isNameChar(c);
}

}
