#pragma once
#include "core/page/dialogseam.h"
#include "core/page/pageformatlabel.h"
#include "core/desktop/recentfiles.h"
#include <QObject>
#include <QString>

class WindowHost;
class PageSession;
class QLabel;
class QMenu;
class QAction;

// The window's part in the desktop: files opened by drop and from 最近打开的文件, the 编码
// submenu, the status part that says how the page will be saved, and the options the
// window remembers (font, background, size and position).
class DesktopController : public QObject
{
    Q_OBJECT
public:
    explicit DesktopController(WindowHost &window);

    // Opens the file in this window as 打开 does, the save prompt first when `prompt`.
    bool openFile(const QString &path, bool prompt);
    // Puts the caret at the start of the 1-based line (the last line when there are fewer).
    void goToLine(int line);
    // Applies what earlier runs remembered: font, background, size and position.
    void restoreOptions();

    // How the page will be saved: "GB18030 CRLF", "UTF-8 BOM LF", ...
    QString formatText() const;

    void reopenWithEncoding(const QByteArray &encoding);
    void convertTo(const PageFormat &format);
    void convertLineBreaks(QByteArrayView lineBreak);

    static constexpr const char *StatusPartName = "formatPart";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createCommands();
    void fillRecentMenu();
    void openRecent(const QString &path);
    void recountLineBreaks();
    void followChange(const PageChange &change);
    void showFormat();
    void rememberFont(const DialogSeam::FontChoice &font);
    void rememberGeometry();

    WindowHost &m_window;
    PageSession &m_session;
    RecentFiles m_recent;
    QLabel *m_formatPart = nullptr;
    QMenu *m_recentMenu = nullptr;
    QAction *m_recentEnd = nullptr; // the separator before 清除列表
    LineBreakCounts m_lineBreaks;
    LineBreakStyle m_typed = LineBreakStyle::CrLf;
    bool m_restored = false;
    bool m_recountDue = false; // an undo or redo: counted whole once its changes are all out
};
