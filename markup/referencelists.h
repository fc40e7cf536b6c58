#pragma once
#include <QStringList>
#include <array>

// The four word and tag lists of the reference panel, in tab order.
namespace markup {

struct ReferenceList
{
    const char *caption;
    // Which double-clicks on the list insert an entry.
    enum class DoubleClick {
        AnyOnList, // any double-click on the list box, entry or empty space: the current entry
        OnEntry,   // a double-click on an entry: that entry
        None,      // read-only list
    } doubleClick;
    QStringList entries;
};

// Address shown in the html list's mailto entry, for the user to replace.
inline constexpr char16_t MailtoPlaceholder[] = u"webmaster@example.com";

// Filled once on first use; never changes afterwards.
const std::array<ReferenceList, 4> &referenceLists();

}
