/*
 * Describes each dialog as constant data and hands out one definition per DialogId. A definition
 * gives a caption, an outer size and an ordered list of controls. A control has a kind, an
 * optional caption or item list, and a rectangle of x, y, width and height. It may also have a key
 * naming the field it holds and, for a button, a click that names an action and its arguments. In
 * a dialog with tabs, each control is tagged with its page. An optional preset picks the starting
 * item of a combo. The two add-item dialogs have no DialogId; a button's child reaches them
 * through addTextLineDefinition or addOptionDefinition.
 */
#include "ui/dialogs/dialogdefinitions.h"
#include <QHash>

namespace dialogs {
namespace {

using K = ControlKind;
using A = Action;
using C = markup::Composition;

const QString NoFilter;
// A Browse filter alternates description and pattern parts separated by |. Here a named file type
// comes first and an all-files entry follows.
const QString FlashFilter = QStringLiteral("flash文件|*swf|所有文件|*.*");
// Same shape as FlashFilter, for style sheets.
const QString CssFilter = QStringLiteral("css文件|*.css|所有文件|*.*");

// A few labels were drawn narrower than their caption in the 12-pixel Song face; they
// are widened to the right into the free space before their field ("drawn N wide").

const DialogDefinition Hyperlink = {
    .name = "HyperlinkDialog",
    .caption = "超连接",
    .outerSize = {380, 250},
    .controls = {
        {.kind = K::Frame, .rect = {7, 1, 360, 88}},
        {.kind = K::Label, .caption = "URL：", .rect = {23, 20, 33, 24}},
        {.kind = K::Edit, .rect = {56, 21, 248, 20}, .key = "url"},
        {.kind = K::Button, .caption = "...", .rect = {309, 20, 32, 24}, .name = "browse",
         .click = {.action = A::Browse, .field = "url", .text = NoFilter}},
        {.kind = K::Button, .caption = "http", .rect = {64, 49, 45, 25}, .name = "http",
         .click = {.action = A::SetField, .field = "url", .text = "http://"}},
        {.kind = K::Button, .caption = "https", .rect = {133, 49, 45, 25}, .name = "https",
         .click = {.action = A::SetField, .field = "url", .text = "https://"}},
        {.kind = K::Button, .caption = "ftp", .rect = {193, 49, 45, 25}, .name = "ftp",
         .click = {.action = A::SetField, .field = "url", .text = "ftp://"}},
        {.kind = K::Button, .caption = "mailto", .rect = {255, 49, 45, 25}, .name = "mailto",
         .click = {.action = A::SetField, .field = "url", .text = "mailto:"}},
        {.kind = K::Frame, .rect = {8, 96, 360, 88}},
        {.kind = K::Label, .caption = "标题：", .rect = {24, 112, 48, 32}},
        {.kind = K::Edit, .rect = {57, 120, 247, 20}, .key = "title"},
        {.kind = K::Label, .caption = "目标：", .rect = {24, 144, 64, 32}},
        {.kind = K::Combo, .items = {"_top", "_self", "_blank", "_parent"}, .rect = {57, 152, 263, 20}, .key = "target"},
        {.kind = K::Button, .caption = "确定", .rect = {247, 192, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Hyperlink}},
        {.kind = K::Button, .caption = "取消", .rect = {308, 192, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
    .preset = {.field = "target", .index = 0},
};

// Its two edits are keyed email and subject and feed the MailLink composition. The second label's
// caption differs from its key, so code that reads the field must ask for subject. The buttons sit
// at y 102, below the frame, which ends at 8 + 80 = 88.
const DialogDefinition MailLink = {
    .name = "MailLinkDialog",
    .caption = "E-mail连接",
    .outerSize = {380, 161},
    .controls = {
        {.kind = K::Frame, .rect = {8, 8, 352, 80}},
        {.kind = K::Label, .caption = "E-mail：", .rect = {16, 24, 48, 16}},
        {.kind = K::Edit, .rect = {74, 24, 272, 20}, .key = "email"},
        {.kind = K::Label, .caption = "文本：", .rect = {29, 56, 40, 24}},
        {.kind = K::Edit, .rect = {74, 54, 272, 20}, .key = "subject"},
        {.kind = K::Button, .caption = "确定", .rect = {242, 102, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::MailLink}},
        {.kind = K::Button, .caption = "取消", .rect = {310, 102, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// The smallest inserting dialog: one edit keyed name, plus the confirm and cancel pair. Its Anchor
// composition reads only that field.
const DialogDefinition Anchor = {
    .name = "AnchorDialog",
    .caption = "命名标记",
    .outerSize = {380, 107},
    .controls = {
        {.kind = K::Frame, .rect = {2, -1, 368, 48}},
        {.kind = K::Label, .caption = "标记：", .rect = {16, 16, 40, 24}},
        {.kind = K::Edit, .rect = {56, 16, 296, 20}, .key = "name"},
        {.kind = K::Button, .caption = "确定", .rect = {232, 54, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Anchor}},
        {.kind = K::Button, .caption = "取消", .rect = {303, 55, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Its browse button uses BrowseCommon rather than Browse and carries no filter text, unlike every
// other browse button here. The widened labels end before their fields: 16 + 64 = 80 for the wrap
// label, whose combo starts at 82. The align combo has no preset, and the width, height, border,
// alt and map edits start empty.
const DialogDefinition Image = {
    .name = "ImageDialog",
    .caption = "图片设置",
    .outerSize = {380, 230},
    .controls = {
        {.kind = K::Frame, .rect = {3, -2, 368, 168}},
        {.kind = K::Label, .caption = "图片位置：", .rect = {16, 16, 64, 24}},
        {.kind = K::Edit, .rect = {80, 18, 232, 20}, .key = "src"},
        {.kind = K::Button, .caption = "...", .rect = {320, 24, 32, 16}, .name = "browse",
         .click = {.action = A::BrowseCommon, .field = "src"}},
        {.kind = K::Label, .caption = "宽度：", .rect = {18, 49, 40, 24}},
        {.kind = K::Edit, .rect = {62, 51, 103, 20}, .key = "width"},
        {.kind = K::Label, .caption = "高度：", .rect = {190, 50, 40, 24}},
        {.kind = K::Edit, .rect = {240, 51, 106, 20}, .key = "height"},
        {.kind = K::Label, .caption = "文本环绕：", .rect = {16, 81, 64, 24}}, // drawn 56 wide
        {.kind = K::Combo, .items = {"top", "middle", "bottom"}, .rect = {82, 82, 96, 20}, .key = "align"},
        {.kind = K::Label, .caption = "边框：", .rect = {189, 83, 40, 24}}, // drawn 35 wide
        {.kind = K::Edit, .rect = {239, 83, 106, 20}, .key = "border"},
        {.kind = K::Label, .caption = "ALT：", .rect = {22, 115, 40, 24}},
        {.kind = K::Edit, .rect = {59, 117, 104, 20}, .key = "alt"},
        {.kind = K::Label, .caption = "地图名称：", .rect = {176, 112, 64, 32}},
        {.kind = K::Edit, .rect = {240, 120, 106, 20}, .key = "map"},
        {.kind = K::Button, .caption = "确定", .rect = {232, 171, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Image}},
        {.kind = K::Button, .caption = "取消", .rect = {304, 173, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Browse targets the src edit and sets no filter. The three widened labels end at 102 to 104, just
// left of the edits at x 105. For example, the width label ends at 63 + 40 = 103.
const DialogDefinition Video = {
    .name = "VideoDialog",
    .caption = "插入的mp媒体",
    .outerSize = {380, 202},
    .controls = {
        {.kind = K::Frame, .rect = {2, -3, 368, 131}},
        {.kind = K::Label, .caption = "视频文件路径：", .rect = {16, 16, 88, 32}}, // drawn 80 wide
        {.kind = K::Edit, .rect = {105, 20, 191, 20}, .key = "src"},
        {.kind = K::Button, .caption = "...", .rect = {304, 24, 32, 16}, .name = "browse",
         .click = {.action = A::Browse, .field = "src", .text = NoFilter}},
        {.kind = K::Label, .caption = "宽度：", .rect = {63, 55, 40, 24}}, // drawn 32 wide
        {.kind = K::Edit, .rect = {105, 55, 64, 20}, .key = "width"},
        {.kind = K::Label, .caption = "高度：", .rect = {62, 95, 40, 16}}, // drawn 32 wide
        {.kind = K::Edit, .rect = {105, 92, 64, 20}, .key = "height"},
        {.kind = K::Button, .caption = "确定", .rect = {234, 143, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Video}},
        {.kind = K::Button, .caption = "取消", .rect = {296, 144, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Browse targets src with no filter. The two last labels carry no key, so they hold no field. The
// second only tells the user to type -1 into the loop edit for endless play. The loop edit is a
// plain Edit like the others, and this definition sets no range on it.
const DialogDefinition BackgroundSound = {
    .name = "BackgroundSoundDialog",
    .caption = "背景音乐",
    .outerSize = {380, 208},
    .controls = {
        {.kind = K::Frame, .rect = {2, 0, 368, 136}},
        {.kind = K::Label, .caption = "媒体路径：", .rect = {17, 25, 64, 16}},
        {.kind = K::Edit, .rect = {80, 23, 232, 20}, .key = "src"},
        {.kind = K::Button, .caption = "...", .rect = {318, 22, 24, 24}, .name = "browse",
         .click = {.action = A::Browse, .field = "src", .text = NoFilter}},
        {.kind = K::Label, .caption = "播放次数：", .rect = {16, 51, 64, 16}}, // drawn 56 wide
        {.kind = K::Edit, .rect = {80, 50, 264, 20}, .key = "loop"},
        {.kind = K::Label, .caption = "提示：", .rect = {88, 72, 64, 24}},
        {.kind = K::Label, .caption = "循环播放请输入 -1", .rect = {115, 95, 133, 32}},
        {.kind = K::Button, .caption = "确定", .rect = {216, 144, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::BackgroundSound}},
        {.kind = K::Button, .caption = "取消", .rect = {284, 144, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// The only inserting dialog without a frame. Its buttons are 32 pixels tall rather than the usual
// 25. Browse targets the movie edit through FlashFilter, and the Flash composition reads that one
// field.
const DialogDefinition Flash = {
    .name = "FlashDialog",
    .caption = "flash元素",
    .outerSize = {382, 118},
    .controls = {
        {.kind = K::Label, .caption = "flash:", .rect = {24, 16, 48, 32}},
        {.kind = K::Edit, .rect = {80, 23, 216, 20}, .key = "movie"},
        {.kind = K::Button, .caption = "...", .rect = {312, 16, 32, 32}, .name = "browse",
         .click = {.action = A::Browse, .field = "movie", .text = FlashFilter}},
        {.kind = K::Button, .caption = "确定", .rect = {240, 56, 56, 32}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Flash}},
        {.kind = K::Button, .caption = "取消", .rect = {312, 56, 48, 32}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Browse targets href through CssFilter. The cancel button is 56 by 32 while confirm is 50 by 25,
// so the pair differ in size and their tops differ by two pixels.
const DialogDefinition StylesheetLink = {
    .name = "StylesheetLinkDialog",
    .caption = "加入已有的css",
    .outerSize = {380, 120},
    .controls = {
        {.kind = K::Frame, .rect = {8, 0, 352, 56}},
        {.kind = K::Label, .caption = "css:", .rect = {40, 18, 24, 24}},
        {.kind = K::Edit, .rect = {68, 20, 251, 20}, .key = "href"},
        {.kind = K::Button, .caption = "...", .rect = {326, 18, 24, 24}, .name = "browse",
         .click = {.action = A::Browse, .field = "href", .text = CssFilter}},
        {.kind = K::Button, .caption = "确定", .rect = {239, 64, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::StylesheetLink}},
        {.kind = K::Button, .caption = "取消", .rect = {303, 62, 56, 32}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// content is the only MultiLineEdit in this file and fills most of the frame at 360 by 166. The
// preset starts the language combo at its first item, so a confirm that leaves the combo alone
// still reads a language.
const DialogDefinition Script = {
    .name = "ScriptDialog",
    .caption = "脚本设置",
    .outerSize = {380, 316},
    .controls = {
        {.kind = K::Frame, .rect = {2, -3, 368, 248}},
        {.kind = K::Label, .caption = "语言：", .rect = {16, 16, 40, 24}},
        {.kind = K::Combo, .items = {"JavaScript", "JavaScript1.1", "JavaScript1.2", "VBScript"},
         .rect = {64, 19, 160, 25}, .key = "language"},
        {.kind = K::Label, .caption = "内容：", .rect = {16, 48, 40, 32}},
        {.kind = K::MultiLineEdit, .rect = {6, 74, 360, 166}, .key = "content"},
        {.kind = K::Button, .caption = "确定", .rect = {241, 256, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Script}},
        {.kind = K::Button, .caption = "取消", .rect = {304, 256, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
    .preset = {.field = "language", .index = 0},
};

// The weekday combo and the date list offer formats written out for one sample day. The combo's
// first item is preset. The list gets neither a preset nor a current row, unlike the combos in the
// dialogs that have presets.
const DialogDefinition Date = {
    .name = "DateDialog",
    .caption = "日期",
    .outerSize = {297, 244},
    .controls = {
        {.kind = K::Frame, .rect = {2, -2, 286, 178}},
        {.kind = K::Label, .caption = "星期格式：", .rect = {16, 24, 64, 23}},
        {.kind = K::Combo, .items = {"星期二", "星期二,", "sunday", "sunday,"}, .rect = {82, 24, 182, 20}, .key = "weekday"},
        {.kind = K::Label, .caption = "日期格式：", .rect = {16, 56, 64, 24}},
        {.kind = K::List,
         .items = {"2005-05-31", "05/31/05", "5/31/05", "05.31.05", "05.31.2005", "05-31-2005", "2005/05/31",
                   "2005年05月31日", "31/05/05"},
         .rect = {80, 56, 184, 112}, .key = "date"},
        {.kind = K::Button, .caption = "确定", .rect = {158, 184, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Date}},
        {.kind = K::Button, .caption = "取消", .rect = {224, 184, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
    .preset = {.field = "weekday", .index = 0},
};

// One edit keyed caption feeds the TableCaption composition. As elsewhere, the buttons sit below
// the frame, which ends at -2 + 82 = 80.
const DialogDefinition TableCaption = {
    .name = "TableCaptionDialog",
    .caption = "标题",
    .outerSize = {380, 141},
    .controls = {
        {.kind = K::Frame, .rect = {3, -2, 366, 82}},
        {.kind = K::Label, .caption = "标题：", .rect = {16, 24, 40, 24}},
        {.kind = K::Edit, .rect = {62, 25, 272, 20}, .key = "caption"},
        {.kind = K::Button, .caption = "确定", .rect = {246, 86, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::TableCaption}},
        {.kind = K::Button, .caption = "取消", .rect = {305, 86, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// At 344 wide it is narrower than the 380 most dialogs use. Its frame is 334 wide, and the cancel
// button ends at 273 + 50 = 323.
const DialogDefinition Label = {
    .name = "LabelDialog",
    .caption = "标签",
    .outerSize = {344, 134},
    .controls = {
        {.kind = K::Frame, .rect = {2, 0, 334, 72}},
        {.kind = K::Label, .caption = "标签：", .rect = {24, 24, 40, 32}},
        {.kind = K::Edit, .rect = {65, 30, 248, 20}, .key = "label"},
        {.kind = K::Button, .caption = "确定", .rect = {214, 79, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Label}},
        {.kind = K::Button, .caption = "取消", .rect = {273, 77, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Labels drawn without a position of their own sit on their control's line, ending
// just before it (or just above a list).
const DialogDefinition TextField = {
    .name = "TextFieldDialog",
    .caption = "文本框",
    .outerSize = {326, 261},
    .controls = {
        {.kind = K::TabControl, .items = {"         单行文本框      ", "         多行文本框      "},
         .rect = {-1, 0, 370, 313}, .name = "tabs"},

        {.kind = K::Label, .caption = "名称：", .rect = {24, 45, 40, 24}, .page = 0},
        {.kind = K::Edit, .text = "text1", .rect = {65, 47, 216, 20}, .key = "name", .page = 0},
        {.kind = K::Label, .caption = "初始值：", .rect = {14, 95, 50, 24}, .page = 0},
        {.kind = K::Edit, .rect = {64, 97, 216, 20}, .key = "value", .page = 0},
        {.kind = K::Label, .caption = "是否为密码域：", .rect = {24, 137, 92, 24}, .page = 0},
        {.kind = K::Radio, .caption = "是", .rect = {120, 137, 64, 24}, .key = "password", .page = 0, .group = 1},
        {.kind = K::Radio, .caption = "否", .rect = {200, 137, 56, 24}, .key = "plain", .page = 0, .group = 1},
        {.kind = K::Button, .caption = "确定", .rect = {190, 200, 50, 25}, .name = "inputOk", .page = 0,
         .click = {.action = A::Confirm, .composition = C::TextInput}},
        {.kind = K::Button, .caption = "取消", .rect = {258, 199, 50, 25}, .name = "inputCancel", .page = 0,
         .click = {.action = A::Close}},

        {.kind = K::Label, .caption = "名称：", .rect = {24, 42, 40, 24}, .page = 1},
        {.kind = K::Edit, .text = "S1", .rect = {65, 44, 232, 20}, .key = "name", .name = "areaName", .page = 1},
        {.kind = K::Label, .caption = "初始值：", .rect = {24, 66, 60, 20}, .page = 1},
        {.kind = K::List, .rect = {24, 88, 232, 72}, .key = "lines", .page = 1},
        {.kind = K::Button, .caption = "添加", .rect = {264, 93, 50, 25}, .name = "add", .page = 1,
         .click = {.action = A::OpenChild, .child = &addTextLineDefinition}},
        {.kind = K::Button, .caption = "删除", .rect = {264, 129, 50, 25}, .name = "delete", .page = 1,
         .click = {.action = A::DeleteCurrent, .lists = {"lines"}}},
        {.kind = K::Label, .caption = "宽度：", .rect = {10, 166, 40, 24}, .page = 1},
        {.kind = K::Edit, .text = "40", .rect = {50, 168, 102, 20}, .key = "width", .page = 1},
        {.kind = K::Label, .caption = "高度：", .rect = {166, 166, 40, 24}, .page = 1},
        {.kind = K::Edit, .text = "10", .rect = {208, 168, 104, 20}, .key = "height", .page = 1},
        {.kind = K::Button, .caption = "确定", .rect = {195, 207, 50, 25}, .name = "areaOk", .page = 1,
         .click = {.action = A::Confirm, .composition = C::TextArea, .staysOpen = true}},
        {.kind = K::Button, .caption = "取消", .rect = {259, 208, 50, 25}, .name = "areaCancel", .page = 1,
         .click = {.action = A::Close}},
    },
};

// The add-item dialog for the text field dialog's second page. Its confirm is AppendRows, not
// Confirm: it appends the line edit's text as a row of the owner's lines list and makes that row
// current. Unlike AddOption it names no field to clear.
const DialogDefinition AddTextLine = {
    .name = "AddTextLineDialog",
    .caption = "添加文本",
    .outerSize = {380, 155},
    .controls = {
        {.kind = K::Label, .caption = "加入的文本：", .rect = {14, 37, 74, 24}},
        {.kind = K::Edit, .rect = {89, 39, 256, 20}, .key = "line"},
        {.kind = K::Button, .caption = "确定", .rect = {230, 96, 50, 25}, .name = "ok",
         .click = {.action = A::AppendRows, .rows = {{.from = "line", .to = "lines"}}, .makeCurrent = {"lines"}}},
        {.kind = K::Button, .caption = "取消", .rect = {296, 96, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// The type combo is preset to its first item. The name and value edits start empty and feed the
// ButtonInput composition along with the type.
const DialogDefinition Button = {
    .name = "ButtonDialog",
    .caption = "按钮",
    .outerSize = {380, 188},
    .controls = {
        {.kind = K::Label, .caption = "类型：", .rect = {32, 14, 44, 24}},
        {.kind = K::Combo, .items = {"button", "submit", "reset"}, .rect = {80, 16, 248, 20}, .key = "type"},
        {.kind = K::Label, .caption = "名称：", .rect = {32, 46, 44, 24}},
        {.kind = K::Edit, .rect = {80, 48, 248, 20}, .key = "name"},
        {.kind = K::Label, .caption = "初始值：", .rect = {20, 81, 56, 24}},
        {.kind = K::Edit, .rect = {79, 83, 248, 20}, .key = "value"},
        {.kind = K::Button, .caption = "确定", .rect = {224, 128, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::ButtonInput}},
        {.kind = K::Button, .caption = "取消", .rect = {296, 128, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
    .preset = {.field = "type", .index = 0},
};

// Its combo gets a starting item through current = 0 on the control itself, not through a preset.
// Browse targets the action edit with no filter.
const DialogDefinition Form = {
    .name = "FormDialog",
    .caption = "表域",
    .outerSize = {380, 171},
    .controls = {
        {.kind = K::Label, .caption = "发送到方法：", .rect = {20, 18, 76, 24}},
        {.kind = K::Combo, .items = {"POST", "GET"}, .current = 0, .rect = {98, 20, 240, 20}, .key = "method"},
        {.kind = K::Label, .caption = "发  送  到：", .rect = {20, 50, 76, 24}},
        {.kind = K::Edit, .rect = {96, 52, 192, 20}, .key = "action"},
        {.kind = K::Button, .caption = "...", .rect = {304, 50, 35, 25}, .name = "browse",
         .click = {.action = A::Browse, .field = "action", .text = NoFilter}},
        {.kind = K::Button, .caption = "确定", .rect = {237, 112, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Form}},
        {.kind = K::Button, .caption = "取消", .rect = {304, 112, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// The two lists, values and texts, start empty. Only the add-item dialog behind 添加 fills them,
// appending one row to each. 删除 names both lists, so one press acts on values and texts alike. The
// name edit starts as Combo1, and multiple is a check box.
const DialogDefinition Select = {
    .name = "SelectDialog",
    .caption = "下拉框",
    .outerSize = {380, 326},
    .controls = {
        {.kind = K::Label, .caption = "名称：", .rect = {24, 17, 40, 24}},
        {.kind = K::Edit, .text = "Combo1", .rect = {67, 19, 229, 20}, .key = "name"},
        {.kind = K::Label, .caption = "下拉框选项：", .rect = {8, 48, 136, 20}},
        {.kind = K::List, .rect = {8, 72, 136, 184}, .key = "values"},
        {.kind = K::Label, .caption = "指定值：", .rect = {152, 48, 144, 20}},
        {.kind = K::List, .rect = {152, 72, 144, 184}, .key = "texts"},
        {.kind = K::Button, .caption = "添加", .rect = {308, 80, 50, 25}, .name = "add",
         .click = {.action = A::OpenChild, .child = &addOptionDefinition}},
        {.kind = K::Button, .caption = "删除", .rect = {309, 127, 50, 25}, .name = "delete",
         .click = {.action = A::DeleteCurrent, .lists = {"values", "texts"}}},
        {.kind = K::CheckBox, .caption = "是否多选项", .rect = {8, 268, 80, 24}, .key = "multiple"},
        {.kind = K::Button, .caption = "确定", .rect = {215, 269, 50, 25}, .name = "ok",
         .click = {.action = A::Confirm, .composition = C::Select}},
        {.kind = K::Button, .caption = "取消", .rect = {291, 272, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Serves Select. Its value and text edits feed the owner's values and texts lists, one row each.
// The clear list then empties both edits.
const DialogDefinition AddOption = {
    .name = "AddOptionDialog",
    .caption = "添加",
    .outerSize = {309, 197},
    .controls = {
        {.kind = K::Label, .caption = "选项：", .rect = {24, 19, 40, 24}},
        {.kind = K::Edit, .rect = {67, 21, 216, 20}, .key = "value"},
        {.kind = K::Label, .caption = "指定值：", .rect = {12, 65, 52, 24}},
        {.kind = K::Edit, .rect = {66, 67, 216, 20}, .key = "text"},
        // The two rows go in values first; the texts list's row becomes current first,
        // and the texts field is emptied before the value field.
        {.kind = K::Button, .caption = "添加", .rect = {180, 136, 50, 25}, .name = "ok",
         .click = {.action = A::AppendRows,
                   .rows = {{.from = "value", .to = "values"}, {.from = "text", .to = "texts"}},
                   .makeCurrent = {"texts", "values"},
                   .clear = {"text", "value"}}},
        {.kind = K::Button, .caption = "取消", .rect = {238, 136, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

// Shows only labels and a captioned frame. Its one button is named ok but runs Close, so nothing
// is composed. The two long labels lie inside the frame, which spans y 112 to 232; the lower one
// ends at 190 + 40 = 230.
const DialogDefinition About = {
    .name = "AboutDialog",
    .caption = "关于...",
    .outerSize = {380, 272},
    .controls = {
        {.kind = K::Frame, .caption = "功能介绍：", .rect = {16, 112, 344, 120}},
        {.kind = K::Label, .caption = "软件名称： Zantry-网页优化系统", .rect = {24, 8, 232, 32}},
        {.kind = K::Label, .caption = "软件版本：2.0", .rect = {24, 40, 248, 32}},
        {.kind = K::Label, .caption = "软件设计： Zantry 开发组", .rect = {16, 72, 248, 32}},
        {.kind = K::Button, .caption = "确定", .rect = {288, 24, 72, 32}, .name = "ok", .click = {.action = A::Close}},
        {.kind = K::Label,
         .caption = "Zantry网页开发系统可以建立普通网页和ASP网页。内容设有html标签，asp等标签，还有css编辑，vb,java等常用插件"
                    "的直接调用和自己设计，而且还可以把自己找到的网页特效收集在本软件，方便调用，让你在网页编辑时得心应手。",
         .rect = {31, 126, 320, 66}},
        {.kind = K::Label,
         .caption = "当然，软件也还存在许多不足，这里期待着你的提出和建议，以便本软件能更好的帮助你工作，最后感谢你使用本软件！",
         .rect = {32, 190, 312, 40}},
    },
};

// Its confirm runs ApplyBackground on the colour field, which the ColourPicker holds, so this
// dialog names no composition.
const DialogDefinition EditorBackground = {
    .name = "EditorBackgroundDialog",
    .caption = "背景设置",
    .outerSize = {321, 191},
    .controls = {
        {.kind = K::Label, .caption = "编辑区背景设置：", .rect = {24, 40, 96, 56}},
        {.kind = K::ColourPicker, .rect = {128, 52, 128, 32}, .key = "colour"},
        {.kind = K::Button, .caption = "确定", .rect = {190, 133, 50, 25}, .name = "ok",
         .click = {.action = A::ApplyBackground, .field = "colour"}},
        {.kind = K::Button, .caption = "取消", .rect = {256, 135, 50, 25}, .name = "cancel", .click = {.action = A::Close}},
    },
};

}

// Each case returns a namespace-scope constant, so a caller can keep the returned reference for as
// long as the program runs, as BuilderDialog does with m_definition. Q_UNREACHABLE marks an id
// outside the enumerators as impossible, so no return follows the switch.
const DialogDefinition &definition(DialogId id)
{
    switch (id) {
    case DialogId::Hyperlink: return Hyperlink;
    case DialogId::MailLink: return MailLink;
    case DialogId::Anchor: return Anchor;
    case DialogId::Image: return Image;
    case DialogId::Video: return Video;
    case DialogId::BackgroundSound: return BackgroundSound;
    case DialogId::Flash: return Flash;
    case DialogId::StylesheetLink: return StylesheetLink;
    case DialogId::Script: return Script;
    case DialogId::Date: return Date;
    case DialogId::TableCaption: return TableCaption;
    case DialogId::Label: return Label;
    case DialogId::TextField: return TextField;
    case DialogId::Button: return Button;
    case DialogId::Form: return Form;
    case DialogId::Select: return Select;
    case DialogId::About: return About;
    case DialogId::EditorBackground: return EditorBackground;
    }
    Q_UNREACHABLE();
}

// Returns the object through a function so that TextField, defined earlier in this file, can point
// its 添加 button at AddTextLine before that object is declared.
const DialogDefinition &addTextLineDefinition()
{
    return AddTextLine;
}

// Does the same for Select, which also comes before the definition it opens.
const DialogDefinition &addOptionDefinition()
{
    return AddOption;
}

}
