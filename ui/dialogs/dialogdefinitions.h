#pragma once
#include "markup/compose.h"
#include "ui/dialogs/dialogids.h"
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// The builder dialogs, the about box and the background dialog as data: one generic
// BuilderDialog reads a definition and creates its controls and behaviour from it.
namespace dialogs {

enum class ControlKind {
    Frame,         // a captionless (or captioned) group frame, drawn beneath the controls
    Label,
    Edit,          // single-line edit box
    MultiLineEdit, // multi-line edit box with scroll bars; lines joined with "\r\n"
    Combo,         // fixed item list, nothing typed
    List,
    Button,
    Radio,
    CheckBox,
    TabControl,    // items are the page captions
    ColourPicker,
};

struct DialogDefinition;

// What a click on a button does.
enum class Action {
    None,
    Confirm,        // read fields, compose, insert; closes unless staysOpen
    Close,          // 取消, and 确定 of the about box
    Browse,         // the dialog's own open-file dialog fills `field`, filter `text`
    BrowseCommon,   // MainCommonDialog as an open-file dialog fills `field`
    SetField,       // `field` becomes `text`
    OpenChild,      // opens `child` modeless, or raises it when already open
    DeleteCurrent,  // each list in `lists` loses its own current row
    AppendRows,     // (add-item dialogs) `rows` append to the owner's lists
    ApplyBackground, // the picker `field` becomes the editor's background
};

// One row moved from an add-item dialog's field into a list of the dialog beneath it.
struct RowTransfer
{
    QString from{}; // field of the add-item dialog
    QString to{};   // list of the owner dialog
};

struct Binding
{
    Action action = Action::None;
    markup::Composition composition = markup::Composition::Hyperlink;
    bool staysOpen = false;
    QString field{};
    QString text{};
    const DialogDefinition &(*child)() = nullptr;
    QStringList lists{};
    std::vector<RowTransfer> rows{};
    QStringList makeCurrent{}; // owner lists whose last row becomes current, in this order
    QStringList clear{};       // fields emptied after the transfer, in this order
};

struct ControlDefinition
{
    ControlKind kind = ControlKind::Label;
    QString caption{};   // label, button, radio, check box, frame
    QStringList items{}; // combo, list, tab control
    QString text{};      // an edit box's text at start
    int current = -1;    // a combo's item chosen by the definition itself (-1: none)
    QRect rect{};        // client coordinates, also for controls on a tab page
    QString key{};       // the markup::FieldValues key it supplies
    QString name{};      // objectName when it differs from `key`
    int page = -1;       // the tab page it sits on; -1: the dialog itself
    int group = 0;       // radio buttons with the same non-zero group exclude each other
    Binding click{};     // buttons only

    QString objectName() const { return name.isEmpty() ? key : name; }
};

// A combo chosen at creation, after the controls exist.
struct Preset
{
    QString field{};
    int index = -1;
};

struct DialogDefinition
{
    QString name{};     // the window's objectName: "HyperlinkDialog", ...
    QString caption{};
    QSize outerSize{};  // title bar and border included
    std::vector<ControlDefinition> controls{};
    Preset preset{};

    // The frame the positions were drawn for: 3-pixel borders and a 19-pixel caption.
    QSize clientSize() const { return outerSize - QSize(6, 25); }
};

const DialogDefinition &definition(DialogId id);
const DialogDefinition &addTextLineDefinition();
const DialogDefinition &addOptionDefinition();

}
