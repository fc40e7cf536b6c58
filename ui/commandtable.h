#pragma once
#include "markup/snippets.h"
#include "ui/dialogs/dialogids.h"
#include <span>

// What a menu command or toolbar button does.
struct Action
{
    // Part: a command of a part the window assembles (find, preview, ...); the part registers
    // its handler under the row's id with MainWindow::setCommandHandler.
    enum class Kind { None, Snippet, Dialog, File, Edit, ReferenceTab, Option, Close, Part };
    enum File { NewHtml, NewAsp, NewCss, Open, Save, SaveAs };
    enum Edit { Undo, Cut, Copy, Paste, Delete, SelectAll };
    enum Option { Font, Help };

    Kind kind = Kind::None;
    int arg = 0;

    static constexpr Action snippet(markup::SnippetId id) { return {Kind::Snippet, int(id)}; }
    static constexpr Action dialog(DialogId id) { return {Kind::Dialog, int(id)}; }
    static constexpr Action file(File f) { return {Kind::File, f}; }
    static constexpr Action edit(Edit e) { return {Kind::Edit, e}; }
    static constexpr Action referenceTab(int tab) { return {Kind::ReferenceTab, tab}; }
    static constexpr Action option(Option o) { return {Kind::Option, o}; }
    static constexpr Action close() { return {Kind::Close, 0}; }
    static constexpr Action part() { return {Kind::Part, 0}; }
    friend constexpr bool operator==(const Action &, const Action &) = default;
};

// One row per menu entry (top-level menu, submenu, separator, command) in menu order,
// or per toolbar button. Menu paths are captions joined by '/', top-level captions with
// their blanks; a separator's path names the menu it sits in.
struct CommandRow
{
    enum class Kind { Menu, Submenu, Separator, Command, Button };
    enum class Face { None, Song, Kai };

    Kind kind = Kind::Command;
    const char *id = nullptr;      // command rows: a stable name ("edit.undo") to find the action by
    const char *path = nullptr;    // menu rows
    int tab = -1;                  // toolbar rows: tab index
    int left = 0;                  // toolbar rows: left edge in the tab control
    const char *caption = nullptr; // toolbar rows: caption text, if any
    const char *tooltip = nullptr; // toolbar rows
    const char *picture = nullptr; // toolbar rows: picture name
    Face face = Face::None;        // caption font of text buttons
    int fontPixels = 0;
    bool italic = false;
    const char *keys = nullptr;    // command rows: a shortcut in QKeySequence's portable text ("F3")
    int standardKey = 0;           // command rows: a QKeySequence::StandardKey, added after keys
    bool checkable = false;        // command rows: an option that is on or off
    Action action{};
};

namespace commandtable {
std::span<const CommandRow> rows();
std::span<const char *const> toolbarTabs();
inline constexpr const char *ContextMenu = "鼠标菜单";
}
