#pragma once
#include "markup/servedpage.h"
#include <QByteArray>
#include <QByteArrayView>

namespace markup {

// How a preview showing one version of a page comes to show the next one.
struct LivePatch
{
    enum class Kind {
        Nothing,    // the two show the same
        Kept,       // the new page is mid-edit (an unfinished tag, quote, comment or end tag): keep showing the old
        Reload,     // only loading the page again is sound; `why` says what
        Attributes, // `element`'s start tag changed: old and new attributes are in oldHtml and newHtml
        Region,     // the children of `element` between `after` and `before` are replaced
    };
    enum class Why { None, Script, Handler, Asp, Unplaced };

    Kind kind = Kind::Nothing;
    Why why = Why::None;
    // Attributes: the element whose tag changed. Region: the element holding the region, or -1
    // for the page's body when the region lies in no element closed by its own end tag.
    int element = -1;
    int after = -1;  // Region: the marked child just before the region; -1 when it starts the element
    int before = -1; // Region: the marked child just after it, numbered as shown; -1 when it ends the element
    int renumberFrom = 0; // marks numbered from this on (as shown) move by `shift`
    int shift = 0;
    // Attributes: the served start tags without their '<' and name (` data-zantry-mark="3" a=b>`).
    // Region: the served markup of the region, as shown and as it becomes.
    QByteArray oldHtml;
    QByteArray newHtml;
};

// Compares the page a preview shows (`oldPage`, served as `oldServed`) with its next version.
// Only the smallest changed part is looked at: the start tag that changed, or the changed
// children of the innermost element closed by its own end tag around the change. Changes whose
// effect on the browser's parse reaches outside that part (a tag that closes an open paragraph,
// a list item or a heading; foreign content in a table or the head) give Reload with Unplaced.
LivePatch livePatch(QByteArrayView oldPage, const ServedPage &oldServed, QByteArrayView newPage,
                    const ServedPage &newServed, bool asp);

} // namespace markup
