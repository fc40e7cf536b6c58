#pragma once
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <functional>

// The page's HTML, ASP and script read as tokens: byte ranges with what they are, nothing
// about how they look. The colouring, the tag reader and the completion all read the page
// through it, so they agree on where a tag, a comment or an ASP block begins and ends.
namespace markup {

enum class HtmlKind : quint8 {
    Text,
    StartTag,       // "<name"
    EndTag,         // "</name"
    TagSpace,       // blanks and stray bytes inside a tag
    AttributeName,
    Equals,         // the "=" between an attribute and its value
    DoubleQuoted,   // a value in double quotes, quotes included (split by ASP inside it)
    SingleQuoted,
    Unquoted,       // a value without quotes
    TagClose,       // ">"
    EmptyTagClose,  // "/>"
    Entity,         // "&name;" or "&#123;"
    Comment,        // <!-- -->
    Declaration,    // <!DOCTYPE ...>
    Cdata,          // <![CDATA[ ]]>
    Processing,     // <? ?>
    AspDelimiter,   // "<%" or "%>"
    AspText,
    AspString,
    AspComment,
    AspWord,
    AspNumber,
    AspDirective,   // <%@ ... %>, delimiters included
    ScriptText,     // JavaScript between <script> and </script>
    ScriptBlockComment,
    ScriptLineComment,
    ScriptDoubleQuoted,
    ScriptSingleQuoted,
    ScriptWord,
    ScriptNumber,
    ScriptSymbol,
    VbScriptText,   // VBScript between <script language=vbscript> and </script>
    VbScriptComment,
    VbScriptString,
    VbScriptWord,
    VbScriptNumber,
};

struct HtmlToken
{
    HtmlKind kind = HtmlKind::Text;
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const HtmlToken &, const HtmlToken &) = default;
};

class HtmlScanner
{
public:
    // Where the scanner stands between two lines, as an int the editor keeps per line.
    // 0 is the start of a page.
    using State = int;
    // Returns false to end the scan after this token.
    using TokenSink = std::function<bool(const HtmlToken &)>;
    using LineEndSink = std::function<void(State)>;

    // Scans text[from, to) starting in `state`; text after `to` is only looked at ahead.
    // Tokens come in order and cover every byte; the state at the end of each line is passed
    // on, so a later scan can start again at any line. Returns the state at `to`.
    static State scan(QByteArrayView text, qsizetype from, qsizetype to, State state, const TokenSink &onToken,
                     const LineEndSink &onLineEnd = {});
    // The tokens of `text` scanned from its start.
    static QList<HtmlToken> tokens(QByteArrayView text);

    // Whether a scan that stands in `state` is in plain text, outside every tag, comment,
    // ASP block and script.
    static bool isText(State state);
    // Whether a scan in `state` is inside an ASP block, a script body or a comment-like block.
    static bool isInAsp(State state);
    static bool isInScript(State state);
    static bool isInComment(State state);
    // Whether a scan in `state` is inside a quoted attribute value.
    static bool isInQuotedValue(State state);

    // Names are ASCII letters, digits and "_-:.".
    static bool isNameByte(char c);
};

}
