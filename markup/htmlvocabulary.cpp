/*
 * Builds the completion word lists from fixed space-separated tables, adding the tags found in the
 * "html" reference list and the entity snippets. The element and entity lists are built once, on
 * first call, and kept in function-local statics. Attribute and value lookups split the tables
 * again on every call. Matching against the tables is exact and case-sensitive, so "IMG" matches
 * no row. A row may name several elements separated by spaces.
 */
#include "markup/htmlvocabulary.h"
#include "markup/referencelists.h"
#include "markup/snippets.h"
#include <QHash>
#include <algorithm>

namespace markup::vocabulary {

namespace {

// Adjacent literals join into one string, so each group must end with a space. Without it two
// names would fuse into one. A doubled space leaves an empty word, which sortUnique drops.
constexpr const char *Elements =
    // HTML 4
    "a abbr acronym address applet area b base basefont bdo big blockquote body br button caption center "
    "cite code col colgroup dd del dfn dir div dl dt em fieldset font form frame frameset h1 h2 h3 h4 h5 h6 "
    "head hr html i iframe img input ins isindex kbd label legend li link map menu meta noframes noscript "
    "object ol optgroup option p param pre q s samp script select small span strike strong style sub sup "
    "table tbody td textarea tfoot th thead title tr tt u ul var "
    // HTML 5
    "article aside audio bdi canvas data datalist details dialog figcaption figure footer header hgroup "
    "main mark meter nav output picture progress rp rt ruby section source summary template time track "
    "video wbr "
    // older ones still met in hand-written pages
    "bgsound blink embed marquee nobr";

// attributes() appends these after an element's own attributes and skips any the element already
// lists, such as "title" for "a".
constexpr const char *GlobalAttributes =
    "accesskey class dir id lang style tabindex title onclick ondblclick onkeydown onkeypress onkeyup "
    "onmousedown onmousemove onmouseout onmouseover onmouseup contenteditable draggable hidden spellcheck";

// One table row: every space-separated name in elements takes every name in attributes.
struct ElementAttributes
{
    const char *elements;
    const char *attributes;
};

// Rows match by whole word, so "col" matches the "col colgroup" row only through its own word, not
// as part of "colgroup". When an element is named in several rows, attributes() merges their
// lists.
constexpr ElementAttributes OwnAttributes[] = {
    {"a", "href target name title rel rev charset type hreflang shape coords download"},
    {"img", "src alt width height border align hspace vspace usemap ismap longdesc name loading srcset sizes"},
    {"form", "action method enctype name target accept-charset onsubmit onreset autocomplete novalidate"},
    {"input", "type name value size maxlength checked disabled readonly src alt accept align onfocus onblur "
              "onchange onselect placeholder required autofocus autocomplete min max step pattern multiple list form"},
    {"textarea", "name rows cols disabled readonly wrap onfocus onblur onchange onselect placeholder required maxlength"},
    {"select", "name size multiple disabled onfocus onblur onchange required"},
    {"option", "value selected disabled label"},
    {"optgroup", "label disabled"},
    {"button", "name value type disabled onfocus onblur"},
    {"label", "for"},
    {"table", "width border cellspacing cellpadding align bgcolor background height summary frame rules"},
    {"tr", "align valign bgcolor height"},
    {"td th", "width height colspan rowspan align valign bgcolor background nowrap abbr scope headers"},
    {"thead tbody tfoot", "align valign"},
    {"col colgroup", "span width align valign"},
    {"body", "bgcolor background text link vlink alink onload onunload leftmargin topmargin marginwidth marginheight"},
    {"font basefont", "face size color"},
    {"link", "rel href type media charset hreflang rev sizes"},
    {"script", "src type language charset defer async"},
    {"style", "type media"},
    {"meta", "name content http-equiv charset scheme"},
    {"embed", "src width height type autostart loop hidden pluginspage quality"},
    {"object", "classid codebase data type width height name align border hspace vspace archive standby"},
    {"param", "name value type valuetype"},
    {"bgsound", "src loop balance volume"},
    {"iframe", "src name width height frameborder scrolling marginwidth marginheight align allowfullscreen"},
    {"frame", "src name frameborder scrolling noresize marginwidth marginheight longdesc"},
    {"frameset", "rows cols frameborder border framespacing onload onunload"},
    {"area", "shape coords href alt target nohref"},
    {"map", "name"},
    {"div p h1 h2 h3 h4 h5 h6 caption legend", "align"},
    {"hr", "align size width noshade color"},
    {"ul", "type compact"},
    {"ol", "type start compact reversed"},
    {"li", "type value"},
    {"br", "clear"},
    {"marquee", "direction behavior scrollamount scrolldelay loop width height bgcolor"},
    {"base", "href target"},
    {"audio video", "src controls autoplay loop muted preload poster width height"},
    {"source", "src type media srcset sizes"},
    {"track", "src kind srclang label default"},
    {"blockquote q", "cite"},
    {"del ins", "cite datetime"},
    {"time", "datetime"},
    {"progress meter", "value max min"},
    {"html", "lang xmlns"},
    {"applet", "code codebase archive width height name align alt"},
    {"canvas", "width height"},
    {"details dialog", "open"},
};

struct AttributeValues
{
    const char *elements; // "" for every element
    const char *attribute;
    // Values keep the order written here, because words() preserves it and nothing sorts them.
    const char *values;
};

// The most specific row wins: an element's own row before the row for every element.
constexpr AttributeValues KnownValues[] = {
    {"input", "type", "text password checkbox radio submit reset button hidden file image email url number "
                      "range date search tel color"},
    {"button", "type", "button submit reset"},
    {"script", "type", "text/javascript text/vbscript"},
    {"style link", "type", "text/css"},
    {"ol", "type", "1 a A i I"},
    {"ul li", "type", "disc circle square"},
    {"script", "language", "JavaScript VBScript"},
    {"img", "align", "top middle bottom left right"},
    {"", "align", "left center right justify"},
    {"", "valign", "top middle bottom baseline"},
    {"", "target", "_blank _self _parent _top"},
    {"form", "method", "post get"},
    {"form", "enctype", "application/x-www-form-urlencoded multipart/form-data text/plain"},
    {"link", "rel", "stylesheet alternate icon"},
    {"a", "rel", "nofollow next prev alternate"},
    {"area", "shape", "rect circle poly default"},
    {"", "dir", "ltr rtl"},
    {"iframe frame", "scrolling", "yes no auto"},
    {"iframe frame frameset", "frameborder", "0 1"},
    {"", "media", "all screen print"},
    {"meta", "http-equiv", "Content-Type Refresh Expires Pragma Cache-Control Content-Language"},
    {"meta script", "charset", "gb2312 gbk utf-8 big5"},
    {"br", "clear", "left right all none"},
    {"textarea", "wrap", "soft hard off"},
    {"marquee", "direction", "left right up down"},
    {"marquee", "behavior", "scroll slide alternate"},
    {"audio video", "preload", "none metadata auto"},
    {"bgsound", "loop", "-1 1"},
    {"td th", "scope", "row col rowgroup colgroup"},
};

// The HTML 4 named character entities.
constexpr const char *Entities =
    "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg plusmn sup2 sup3 "
    "acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest Agrave Aacute Acirc Atilde "
    "Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc "
    "Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml "
    "aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc "
    "otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml "
    "fnof Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau "
    "Upsilon Phi Chi Psi Omega alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
    "omicron pi rho sigmaf sigma tau upsilon phi chi psi omega thetasym upsih piv bull hellip prime Prime "
    "oline frasl weierp image real trade alefsym larr uarr rarr darr harr crarr lArr uArr rArr dArr hArr "
    "forall part exist empty nabla isin notin ni prod sum minus lowast radic prop infin ang and or cap cup "
    "int there4 sim cong asymp ne equiv le ge sub sup nsub sube supe oplus otimes perp sdot lceil rceil "
    "lfloor rfloor lang rang loz spades clubs hearts diams "
    "quot amp lt gt OElig oelig Scaron scaron Yuml circ tilde ensp emsp thinsp zwnj zwj lrm rlm ndash mdash "
    "lsquo rsquo sbquo ldquo rdquo bdquo dagger Dagger permil lsaquo rsaquo euro";

// Splits on single spaces only, so two spaces in a row leave an empty word between them.
QByteArrayList words(const char *list)
{
    return QByteArray(list).split(' ');
}

// A whole-word, case-sensitive test. The list is split afresh on every call.
bool listed(const char *list, QByteArrayView word)
{
    const QByteArrayList all = words(list);
    return std::find(all.cbegin(), all.cend(), word) != all.cend();
}

// Empty words are removed so gaps in a table never become completions. std::unique only drops
// adjacent duplicates, which is why the list is sorted first.
void sortUnique(QByteArrayList &list)
{
    list.removeAll(QByteArray());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

} // namespace

// Built once, on first call, from the Elements table plus the tag names of the "html" reference
// list. The result is sorted, with duplicates and empty words removed.
const QByteArrayList &elements()
{
    static const QByteArrayList all = [] {
        QByteArrayList names = words(Elements);
        // An entry of the html reference list starts with its tag: "<a href=...", "<br>".
        const auto &lists = referenceLists();
        // If no list has that caption, the loop runs over an empty list and only the built-in
        // table is used.
        const auto html = std::find_if(lists.cbegin(), lists.cend(),
                                       [](const ReferenceList &l) { return qstrcmp(l.caption, "html") == 0; });
        for (const QString &entry : html != lists.cend() ? html->entries : QStringList()) {
            // The size test runs before at(1), so a lone "<" is skipped without reading past it.
            // End tags such as "</a>" fail the letter test and are skipped.
            if (!entry.startsWith(QLatin1Char('<')) || entry.size() < 2 || !entry.at(1).isLetter())
                continue;
            // Reads letters and digits after "<": "<h1>" gives "h1" and "<a href=...>" gives "a".
            // "<BR>" becomes "br" after toLower.
            qsizetype end = 1;
            while (end < entry.size() && entry.at(end).isLetterOrNumber())
                ++end;
            names.append(entry.mid(1, end - 1).toLower().toLatin1());
        }
        sortUnique(names);
        return names;
    }();
    return all;
}

// Collects the own attributes of every row naming element, then merges, sorts and deduplicates
// them. It then appends the sorted global names not already present. An element no row names gets
// only the global list.
QByteArrayList attributes(QByteArrayView element)
{
    QByteArrayList own;
    for (const ElementAttributes &row : OwnAttributes)
        if (listed(row.elements, element))
            own += words(row.attributes);
    sortUnique(own);
    QByteArrayList global = words(GlobalAttributes);
    sortUnique(global);
    for (const QByteArray &name : std::as_const(global))
        if (!own.contains(name))
            own.append(name);
    return own;
}

// Makes two passes over KnownValues: first the rows naming element, then the rows whose elements
// field is empty. The first match in table order wins, and its values are returned unmerged. For
// "img" "align" the img row gives "top middle bottom left right". For "p" "align" only the general
// row matches, giving "left center right justify". With no match the result is empty.
QByteArrayList values(QByteArrayView element, QByteArrayView attribute)
{
    for (const bool ownRow : {true, false})
        for (const AttributeValues &row : KnownValues)
            if (attribute == row.attribute && (ownRow ? listed(row.elements, element) : *row.elements == '\0'))
                return words(row.values);
    return {};
}

const QByteArrayList &entities()
{
    // Every snippet id numbered from EntityTrade through EntityPermille, inclusive, is read, and
    // its "&name;" pieces come first in snippet order. Then the sorted HTML 4 names follow,
    // skipping any the snippets already gave. Snippet names are not deduplicated among themselves.
    static const QByteArrayList all = [] {
        QByteArrayList names;
        for (int id = int(SnippetId::EntityTrade); id <= int(SnippetId::EntityPermille); ++id)
            for (const QString &piece : snippetPieces(SnippetId(id)))
                if (piece.startsWith(QLatin1Char('&')) && piece.endsWith(QLatin1Char(';')))
                    names.append(piece.mid(1, piece.size() - 2).toLatin1());
        QByteArrayList standard = words(Entities);
        std::sort(standard.begin(), standard.end());
        for (const QByteArray &name : std::as_const(standard))
            if (!names.contains(name))
                names.append(name);
        return names;
    }();
    return all;
}

}
