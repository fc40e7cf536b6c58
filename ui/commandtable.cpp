#include "ui/commandtable.h"
#include <QKeySequence>

using K = CommandRow::Kind;
using F = CommandRow::Face;
using S = markup::SnippetId;
using D = DialogId;

namespace {

constexpr CommandRow Rows[] = {
    // 文件
    {.kind = K::Menu, .path = "  文件  "},
    {.kind = K::Submenu, .path = "  文件  /新建"},
    {.id = "file.newHtml", .path = "  文件  /新建/新建html文件", .keys = "Ctrl+N", .standardKey = QKeySequence::New, .action = Action::file(Action::NewHtml)},
    {.id = "file.newAsp", .path = "  文件  /新建/新建asp文件", .action = Action::file(Action::NewAsp)},
    {.id = "file.newCss", .path = "  文件  /新建/新建css文件", .action = Action::file(Action::NewCss)},
    {.id = "file.open", .path = "  文件  /打开", .keys = "Ctrl+O", .standardKey = QKeySequence::Open, .action = Action::file(Action::Open)},
    {.kind = K::Separator, .path = "  文件  "},
    {.id = "file.save", .path = "  文件  /保存", .keys = "Ctrl+S", .standardKey = QKeySequence::Save, .action = Action::file(Action::Save)},
    {.id = "file.saveAs", .path = "  文件  /另存为...", .keys = "Ctrl+Shift+S", .standardKey = QKeySequence::SaveAs, .action = Action::file(Action::SaveAs)},
    {.kind = K::Separator, .path = "  文件  "},
    {.id = "file.quit", .path = "  文件  /退出", .keys = "Ctrl+Q", .standardKey = QKeySequence::Quit, .action = Action::close()},
    {.kind = K::Separator, .path = "  文件  "},
    {.kind = K::Submenu, .path = "  文件  /最近打开的文件"},
    {.kind = K::Separator, .path = "  文件  /最近打开的文件"},
    {.id = "file.recent.clear", .path = "  文件  /最近打开的文件/清除列表", .action = Action::part()},
    {.kind = K::Submenu, .path = "  文件  /编码"},
    {.kind = K::Submenu, .path = "  文件  /编码/以其他编码重新打开"},
    {.id = "file.reopen.GB18030", .path = "  文件  /编码/以其他编码重新打开/GB18030", .action = Action::part()},
    {.id = "file.reopen.UTF-8", .path = "  文件  /编码/以其他编码重新打开/UTF-8", .action = Action::part()},
    {.id = "file.reopen.Big5", .path = "  文件  /编码/以其他编码重新打开/Big5", .action = Action::part()},
    {.id = "file.reopen.Shift_JIS", .path = "  文件  /编码/以其他编码重新打开/Shift_JIS", .action = Action::part()},
    {.id = "file.reopen.EUC-KR", .path = "  文件  /编码/以其他编码重新打开/EUC-KR", .action = Action::part()},
    {.id = "file.reopen.Windows-1252", .path = "  文件  /编码/以其他编码重新打开/Windows-1252", .action = Action::part()},
    {.id = "file.reopen.ISO-8859-1", .path = "  文件  /编码/以其他编码重新打开/ISO-8859-1", .action = Action::part()},
    {.kind = K::Submenu, .path = "  文件  /编码/转换为"},
    {.id = "file.convert.UTF-8", .path = "  文件  /编码/转换为/UTF-8", .action = Action::part()},
    {.id = "file.convert.UTF-8 BOM", .path = "  文件  /编码/转换为/UTF-8 BOM", .action = Action::part()},
    {.id = "file.convert.GB18030", .path = "  文件  /编码/转换为/GB18030", .action = Action::part()},
    {.kind = K::Submenu, .path = "  文件  /编码/换行符"},
    {.id = "file.lineBreaks.CRLF", .path = "  文件  /编码/换行符/CRLF", .action = Action::part()},
    {.id = "file.lineBreaks.LF", .path = "  文件  /编码/换行符/LF", .action = Action::part()},

    // 编辑
    {.kind = K::Menu, .path = "  编辑  "},
    {.id = "edit.undo", .path = "  编辑  /撤消", .keys = "Ctrl+Z", .standardKey = QKeySequence::Undo, .action = Action::edit(Action::Undo)},
    {.kind = K::Separator, .path = "  编辑  "},
    {.id = "edit.cut", .path = "  编辑  /剪切", .keys = "Ctrl+X", .standardKey = QKeySequence::Cut, .action = Action::edit(Action::Cut)},
    {.id = "edit.copy", .path = "  编辑  /复制", .keys = "Ctrl+C", .standardKey = QKeySequence::Copy, .action = Action::edit(Action::Copy)},
    {.id = "edit.paste", .path = "  编辑  /粘贴", .keys = "Ctrl+V", .standardKey = QKeySequence::Paste, .action = Action::edit(Action::Paste)},
    {.id = "edit.delete", .path = "  编辑  /删除", .action = Action::edit(Action::Delete)},
    {.kind = K::Separator, .path = "  编辑  "},
    {.id = "edit.selectAll", .path = "  编辑  /选择全部的", .keys = "Ctrl+A", .standardKey = QKeySequence::SelectAll, .action = Action::edit(Action::SelectAll)},
    {.kind = K::Separator, .path = "  编辑  "},
    {.id = "find.open", .path = "  编辑  /查找...", .keys = "Ctrl+F", .standardKey = QKeySequence::Find, .action = Action::part()},
    {.id = "find.replace", .path = "  编辑  /替换...", .keys = "Ctrl+H", .standardKey = QKeySequence::Replace, .action = Action::part()},
    {.id = "find.next", .path = "  编辑  /查找下一个", .keys = "F3", .action = Action::part()},
    {.id = "find.previous", .path = "  编辑  /查找上一个", .keys = "Shift+F3", .action = Action::part()},
    {.id = "edit.goToLine", .path = "  编辑  /转到行...", .keys = "Ctrl+G", .action = Action::part()},
    {.kind = K::Separator, .path = "  编辑  "},
    {.id = "findInFiles.find", .path = "  编辑  /在文件中查找...", .keys = "Ctrl+Shift+F", .action = Action::part()},
    {.id = "findInFiles.replace", .path = "  编辑  /在文件中替换...", .keys = "Ctrl+Shift+H", .action = Action::part()},
    {.kind = K::Separator, .path = "  编辑  "},
    {.id = "edit.editTag", .path = "  编辑  /编辑标签", .keys = "Ctrl+E", .action = Action::part()},

    // 插入
    {.kind = K::Menu, .path = "  插入  "},
    {.path = "  插入  /超级链接...", .action = Action::dialog(D::Hyperlink)},
    {.path = "  插入  /图片...", .action = Action::dialog(D::Image)},
    {.path = "  插入  /水平线", .action = Action::snippet(S::HorizontalRule)},
    {.kind = K::Submenu, .path = "  插入  /多媒体"},
    {.path = "  插入  /多媒体/flash", .action = Action::dialog(D::Flash)},
    {.path = "  插入  /多媒体/wmp", .action = Action::dialog(D::Video)},
    {.path = "  插入  /多媒体/背景音乐", .action = Action::dialog(D::BackgroundSound)},
    {.kind = K::Separator, .path = "  插入  "},
    {.path = "  插入  /加入以有的css", .action = Action::dialog(D::StylesheetLink)},
    {.path = "  插入  /编辑css", .action = Action::snippet(S::StyleBlock)},
    {.kind = K::Separator, .path = "  插入  "},
    {.kind = K::Submenu, .path = "  插入  /表格"},
    {.path = "  插入  /表格/表格", .action = Action::snippet(S::TableTemplate)},
    {.kind = K::Separator, .path = "  插入  /表格"},
    {.path = "  插入  /表格/TR", .action = Action::snippet(S::TableRow)},
    {.path = "  插入  /表格/TH", .action = Action::snippet(S::TableHeader)},
    {.path = "  插入  /表格/TD", .action = Action::snippet(S::TableCell)},
    {.path = "  插入  /表格/标题", .action = Action::dialog(D::TableCaption)},
    {.kind = K::Submenu, .path = "  插入  /表单"},
    {.path = "  插入  /表单/表单", .action = Action::dialog(D::Form)},
    {.kind = K::Separator, .path = "  插入  /表单"},
    {.path = "  插入  /表单/文本框", .action = Action::dialog(D::TextField)},
    {.path = "  插入  /表单/复选框", .action = Action::snippet(S::Checkbox)},
    {.path = "  插入  /表单/单选框", .action = Action::snippet(S::Radio)},
    {.path = "  插入  /表单/分组框", .action = Action::dialog(D::Label)},
    {.path = "  插入  /表单/按键", .action = Action::dialog(D::Button)},
    {.path = "  插入  /表单/下拉式列表", .action = Action::dialog(D::Select)},
    {.kind = K::Submenu, .path = "  插入  /脚本对象"},
    {.path = "  插入  /脚本对象/插入脚本", .action = Action::dialog(D::Script)},
    {.path = "  插入  /脚本对象/插入noscript", .action = Action::snippet(S::Noscript)},
    {.kind = K::Separator, .path = "  插入  /脚本对象"},
    {.path = "  插入  /脚本对象/插入JavaScript", .action = Action::dialog(D::Script)},
    {.path = "  插入  /脚本对象/插入VBScript", .action = Action::dialog(D::Script)},
    {.kind = K::Separator, .path = "  插入  "},
    {.path = "  插入  /日期标签", .action = Action::dialog(D::Date)},
    {.path = "  插入  /时间标签", .action = Action::snippet(S::TimeStamp)},

    // 工具
    {.kind = K::Menu, .path = "  工具"},
    {.id = "tools.vbReference", .path = "  工具/vb参考", .action = Action::referenceTab(0)},
    {.id = "tools.htmlReference", .path = "  工具/html参考", .action = Action::referenceTab(1)},
    {.id = "tools.ihtmlReference", .path = "  工具/ihtml参考", .action = Action::referenceTab(2)},
    {.id = "tools.aspReference", .path = "  工具/asp参考", .action = Action::referenceTab(3)},
    {.kind = K::Separator, .path = "  工具"},
    {.id = "tools.checkPage", .path = "  工具/检查网页", .keys = "F7", .action = Action::part()},
    {.id = "tools.checkWhileTyping", .path = "  工具/输入时检查", .checkable = true, .action = Action::part()},
    {.kind = K::Separator, .path = "  工具"},
    {.id = "tools.preview", .path = "  工具/预览", .keys = "F12", .checkable = true, .action = Action::part()},
    {.id = "tools.openInBrowser", .path = "  工具/在浏览器中打开", .action = Action::part()},

    // java特效
    {.kind = K::Menu, .path = "  java特效"},
    {.path = "  java特效/加入收藏夹", .action = Action::snippet(S::AddFavorite)},
    {.path = "  java特效/设为首页", .action = Action::snippet(S::SetHomePage)},
    {.path = "  java特效/调整窗体大小", .action = Action::snippet(S::ResizeWindow)},
    {.path = "  java特效/IE按钮", .action = Action::snippet(S::BrowserButtons)},
    {.kind = K::Separator, .path = "  java特效"},
    {.path = "  java特效/分时问候", .action = Action::snippet(S::Greeting)},
    {.path = "  java特效/前后退按钮", .action = Action::snippet(S::BackForwardForm)},
    {.path = "  java特效/检测浏览器", .action = Action::snippet(S::BrowserReport)},
    {.path = "  java特效/防止网页被他人调用", .action = Action::snippet(S::FrameBreaker)},
    {.path = "  java特效/IE浏览器滚动条设置", .action = Action::snippet(S::ScrollbarStyle)},

    // SQL
    {.kind = K::Menu, .path = "   SQL  "},
    {.kind = K::Submenu, .path = "   SQL  /筛选"},
    {.path = "   SQL  /筛选/SELECT*FROM..WHERE", .action = Action::snippet(S::SqlSelectWhere)},
    {.path = "   SQL  /筛选/SELECT*FROM..WHERE..LIKE", .action = Action::snippet(S::SqlSelectLike)},
    {.path = "   SQL  /筛选/SELECT*FROM..WHERE..IN", .action = Action::snippet(S::SqlSelectIn)},
    {.path = "   SQL  /筛选/SELECT*FROM..WHERE..BETWEEN", .action = Action::snippet(S::SqlSelectBetween)},
    {.kind = K::Separator, .path = "   SQL  "},
    {.kind = K::Submenu, .path = "   SQL  /排序"},
    {.path = "   SQL  /排序/递增", .action = Action::snippet(S::SqlOrderAsc)},
    {.path = "   SQL  /排序/递减", .action = Action::snippet(S::SqlOrderDesc)},
    {.kind = K::Separator, .path = "   SQL  "},
    {.path = "   SQL  /增加记录", .action = Action::snippet(S::SqlInsert)},
    {.path = "   SQL  /更新记录", .action = Action::snippet(S::SqlUpdate)},
    {.path = "   SQL  /删除记录", .action = Action::snippet(S::SqlDelete)},

    // 选项
    {.kind = K::Menu, .path = "  选项"},
    {.id = "options.font", .path = "  选项/字体设置", .action = Action::option(Action::Font)},
    {.id = "options.background", .path = "  选项/背景设置", .action = Action::dialog(D::EditorBackground)},
    {.kind = K::Separator, .path = "  选项"},
    {.id = "options.lineNumbers", .path = "  选项/显示行号", .checkable = true, .action = Action::part()},
    {.id = "options.autoComplete", .path = "  选项/自动完成", .checkable = true, .action = Action::part()},
    {.id = "options.autoEndTag", .path = "  选项/自动补全结束标签", .checkable = true, .action = Action::part()},

    // 站点: a folder of pages as one piece of work; before 帮助, which stays last
    {.kind = K::Menu, .path = "  站点  "},
    {.id = "site.open", .path = "  站点  /打开站点文件夹...", .action = Action::part()},
    {.kind = K::Submenu, .path = "  站点  /最近的站点"},
    {.kind = K::Separator, .path = "  站点  /最近的站点"},
    {.id = "site.recent.clear", .path = "  站点  /最近的站点/清除列表", .action = Action::part()},
    {.id = "site.close", .path = "  站点  /关闭站点", .action = Action::part()},
    {.kind = K::Separator, .path = "  站点  "},
    {.id = "site.showPanel", .path = "  站点  /显示站点面板", .checkable = true, .action = Action::part()},
    {.id = "site.checkLinks", .path = "  站点  /检查站点链接", .action = Action::part()},
    {.kind = K::Separator, .path = "  站点  "},
    {.id = "site.undo", .path = "  站点  /撤销上次文件操作", .action = Action::part()},
    // Publishing the site to its server
    {.kind = K::Separator, .path = "  站点  "},
    {.id = "publish.settings", .path = "  站点  /服务器设置...", .action = Action::part()},
    {.id = "publish.uploadPage", .path = "  站点  /上传当前网页", .action = Action::part()},
    {.id = "publish.sync", .path = "  站点  /同步站点...", .action = Action::part()},

    // 帮助
    {.kind = K::Menu, .path = "  帮助  "},
    {.id = "help.instant", .path = "  帮助  /即时帮助", .action = Action::option(Action::Help)},
    {.kind = K::Separator, .path = "  帮助  "},
    {.id = "help.about", .path = "  帮助  /关于", .action = Action::dialog(D::About)},

    // The editor's context menu; never shown in the menu bar.
    {.kind = K::Menu, .path = "鼠标菜单"},
    {.id = "context.cut", .path = "鼠标菜单/剪切", .action = Action::edit(Action::Cut)},
    {.id = "context.copy", .path = "鼠标菜单/复制", .action = Action::edit(Action::Copy)},
    {.id = "context.paste", .path = "鼠标菜单/粘贴", .action = Action::edit(Action::Paste)},
    {.id = "context.delete", .path = "鼠标菜单/删除", .action = Action::edit(Action::Delete)},
    {.kind = K::Separator, .path = "鼠标菜单"},
    {.id = "context.selectAll", .path = "鼠标菜单/选择全部的", .action = Action::edit(Action::SelectAll)},
    {.kind = K::Separator, .path = "鼠标菜单"},
    {.id = "context.editTag", .path = "鼠标菜单/编辑标签", .action = Action::part()},

    // Toolbar tab 0, 常用
    {.kind = K::Button, .tab = 0, .left = 9, .tooltip = "超连接", .picture = "link", .action = Action::dialog(D::Hyperlink)},
    {.kind = K::Button, .tab = 0, .left = 41, .tooltip = "E-mail", .picture = "envelope", .action = Action::dialog(D::MailLink)},
    {.kind = K::Button, .tab = 0, .left = 73, .tooltip = "命名标记", .picture = "anchor", .action = Action::dialog(D::Anchor)},
    {.kind = K::Button, .tab = 0, .left = 105, .tooltip = "表格", .picture = "table", .action = Action::snippet(S::TableTemplate)},
    {.kind = K::Button, .tab = 0, .left = 137, .tooltip = "图片", .picture = "image", .action = Action::dialog(D::Image)},
    {.kind = K::Button, .tab = 0, .left = 170, .tooltip = "flash元素", .picture = "flash", .action = Action::dialog(D::Flash)},
    {.kind = K::Button, .tab = 0, .left = 202, .tooltip = "脚本", .picture = "script", .action = Action::dialog(D::Script)},
    {.kind = K::Button, .tab = 0, .left = 234, .caption = "水平线", .tooltip = "水平线", .picture = "hr", .action = Action::snippet(S::HorizontalRule)},
    {.kind = K::Button, .tab = 0, .left = 266, .tooltip = "日期", .picture = "calendar", .action = Action::dialog(D::Date)},
    {.kind = K::Button, .tab = 0, .left = 298, .tooltip = "注解", .picture = "comment", .action = Action::snippet(S::Comment)},

    // Toolbar tab 1, 文本: caption buttons in bold
    {.kind = K::Button, .tab = 1, .left = 9, .caption = "B", .tooltip = "粗体", .face = F::Kai, .fontPixels = 20, .action = Action::snippet(S::Strong)},
    {.kind = K::Button, .tab = 1, .left = 41, .caption = "I", .tooltip = "斜体", .face = F::Kai, .fontPixels = 20, .italic = true, .action = Action::snippet(S::Em)},
    {.kind = K::Button, .tab = 1, .left = 74, .caption = "S", .tooltip = "加强", .face = F::Kai, .fontPixels = 20, .action = Action::snippet(S::Strong)},
    {.kind = K::Button, .tab = 1, .left = 107, .caption = "em", .tooltip = "强调", .face = F::Kai, .fontPixels = 19, .action = Action::snippet(S::Em)},
    {.kind = K::Button, .tab = 1, .left = 140, .caption = "§", .tooltip = "段落", .face = F::Kai, .fontPixels = 19, .action = Action::snippet(S::Paragraph)},
    {.kind = K::Button, .tab = 1, .left = 173, .caption = "[]", .tooltip = "块引用", .face = F::Kai, .fontPixels = 19, .action = Action::snippet(S::Blockquote)},
    {.kind = K::Button, .tab = 1, .left = 206, .caption = "PRE", .tooltip = "已编排格式", .face = F::Kai, .fontPixels = 16, .action = Action::snippet(S::Pre)},
    {.kind = K::Button, .tab = 1, .left = 239, .caption = "h1", .tooltip = "标题1", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::H1)},
    {.kind = K::Button, .tab = 1, .left = 272, .caption = "h2", .tooltip = "标题2", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::H2)},
    {.kind = K::Button, .tab = 1, .left = 305, .caption = "h3", .tooltip = "标题3", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::H3)},
    {.kind = K::Button, .tab = 1, .left = 338, .caption = "ul", .tooltip = "项目列表", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Ul)},
    {.kind = K::Button, .tab = 1, .left = 371, .caption = "ol", .tooltip = "编号列表", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Ol)},
    {.kind = K::Button, .tab = 1, .left = 404, .caption = "li", .tooltip = "列表项", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Li)},
    {.kind = K::Button, .tab = 1, .left = 437, .caption = "dl", .tooltip = "定义列表", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Dl)},
    {.kind = K::Button, .tab = 1, .left = 470, .caption = "dt", .tooltip = "定义术语", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Dt)},
    {.kind = K::Button, .tab = 1, .left = 503, .caption = "dd", .tooltip = "定义说明", .face = F::Song, .fontPixels = 16, .action = Action::snippet(S::Dd)},

    // Toolbar tab 2, 表单: each picture also carries the caption "超级按钮", not drawn
    {.kind = K::Button, .tab = 2, .left = 9, .tooltip = "表域", .picture = "form", .action = Action::dialog(D::Form)},
    {.kind = K::Button, .tab = 2, .left = 41, .tooltip = "按钮", .picture = "button", .action = Action::dialog(D::Button)},
    {.kind = K::Button, .tab = 2, .left = 74, .tooltip = "文本框", .picture = "textbox", .action = Action::dialog(D::TextField)},
    {.kind = K::Button, .tab = 2, .left = 107, .tooltip = "单选框", .picture = "radio", .action = Action::snippet(S::Radio)},
    {.kind = K::Button, .tab = 2, .left = 140, .tooltip = "复选框", .picture = "checkbox", .action = Action::snippet(S::Checkbox)},
    {.kind = K::Button, .tab = 2, .left = 173, .tooltip = "下拉框", .picture = "select", .action = Action::dialog(D::Select)},
    {.kind = K::Button, .tab = 2, .left = 206, .tooltip = "分组框", .picture = "groupbox", .action = Action::dialog(D::Label)},

    // Toolbar tab 3, 特殊字符: no caption, no tooltip
    {.kind = K::Button, .tab = 3, .left = 9, .picture = "ent_trade", .action = Action::snippet(S::EntityTrade)},
    {.kind = K::Button, .tab = 3, .left = 41, .picture = "ent_reg", .action = Action::snippet(S::EntityReg)},
    {.kind = K::Button, .tab = 3, .left = 73, .picture = "ent_copy", .action = Action::snippet(S::EntityCopy)},
    {.kind = K::Button, .tab = 3, .left = 105, .picture = "ent_para", .action = Action::snippet(S::EntityPara)},
    {.kind = K::Button, .tab = 3, .left = 137, .picture = "ent_pound", .action = Action::snippet(S::EntityPound)},
    {.kind = K::Button, .tab = 3, .left = 169, .picture = "ent_cent", .action = Action::snippet(S::EntityCent)},
    {.kind = K::Button, .tab = 3, .left = 201, .picture = "ent_yen", .action = Action::snippet(S::EntityYen)},
    {.kind = K::Button, .tab = 3, .left = 233, .picture = "ent_sect", .action = Action::snippet(S::EntitySect)},
    {.kind = K::Button, .tab = 3, .left = 265, .picture = "ent_permille", .action = Action::snippet(S::EntityPermille)},

    // Toolbar tab 4, 媒体
    {.kind = K::Button, .tab = 4, .left = 9, .tooltip = "flash", .picture = "flash", .action = Action::dialog(D::Flash)},
    {.kind = K::Button, .tab = 4, .left = 42, .tooltip = "mp", .picture = "mediaplayer", .action = Action::dialog(D::Video)},
    {.kind = K::Button, .tab = 4, .left = 75, .tooltip = "背景音乐", .picture = "sound", .action = Action::dialog(D::BackgroundSound)},
};

constexpr const char *Tabs[] = {"常用", "文本", "表单", "特殊字符", "媒体"};

}

namespace commandtable {
std::span<const CommandRow> rows()
{
    return Rows;
}
std::span<const char *const> toolbarTabs()
{
    return Tabs;
}
}
