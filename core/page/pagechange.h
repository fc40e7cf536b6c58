#pragma once
#include <QByteArray>
#include <QMetaType>

// One change of a page's text, in the editing area's UTF-8 bytes: at `position`, `removed`
// was taken out and `inserted` put in its place.
struct PageChange
{
    enum class Origin {
        Typing,  // keys and input methods in the editing area
        Command, // a menu command, toolbar button, builder or other edit made through the page
        Undo,
        Redo,
        Mouse,   // a drop or middle-click paste made by the editing area itself
        Replace, // PageSession::replace
    };

    qint64 position = 0;
    QByteArray removed;
    QByteArray inserted;
    Origin origin = Origin::Command;

    friend bool operator==(const PageChange &, const PageChange &) = default;
};

Q_DECLARE_METATYPE(PageChange)
