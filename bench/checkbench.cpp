// Times 检查网页 in the editor's own window: from the command until the panel shows the
// problems, on generated legacy ASP pages; how long the event loop is held while the marks of
// 10,000 problems are made; and typing with 输入时检查 on and the panel open.
//
//   zantry_bench_check [--runs N]
#include "core/page/pagesession.h"
#include "ui/check/checkcontroller.h"
#include "ui/mainwindow.h"
#include "ui/check/problemspanel.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// An old ASP page: tables, fonts, blocks inside tags and attribute values, Chinese text, and a
// few real problems in every record.
QByteArray legacyAspPage(qsizetype size)
{
    QByteArray page = "<%@ Language=VBScript %>\r\n<% Option Explicit : Dim rs, i %>\r\n<html>\r\n<head>\r\n"
                      "<title>新闻中心</title>\r\n</head>\r\n<body bgcolor=#FFFFFF topmargin=0>\r\n<center>\r\n"
                      "<table width=760 border=0 cellpadding=0 cellspacing=0>\r\n";
    for (int i = 0; page.size() < size - 200; ++i) {
        page += "<tr <%If i Mod 2 = 0 Then%>bgcolor=\"#EEEEEE\"<%End If%>>\r\n"
                "\t<td width=20><img src=\"<%=rs(\"icon\")%>/dot.gif\" width=9 height=9></td>\r\n"
                "\t<td><a href=\"show.asp?id=<%=rs(\"id\")%>\" target=_blank><font color=#333333>第 "
              + QByteArray::number(i) + " 条新闻：网页制作的常见问题</font></a></td>\r\n"
                "\t<td nowrap>[<%=FormatDateTime(rs(\"date\"),2)%>]</td>\r\n</tr>\r\n";
        if (i % 10 == 0)
            page += "<tr><td colspan=3><p>说明 &nbsp;<b>重要</p></td></tr>\r\n";
    }
    page += "</table>\r\n</center>\r\n</body>\r\n</html>\r\n";
    return page;
}

// A page with one problem on each of `count` lines.
QByteArray manyProblemsPage(int count)
{
    QByteArray page = "<html><head><title>t</title></head><body>\n";
    for (int i = 0; i < count; ++i)
        page += "<p><img src=\"a.gif\"></p>\n";
    return page + "</body></html>\n";
}

class Bench
{
public:
    Bench()
    {
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            qFatal("the window was never shown");
        m_controller = m_window.findChild<CheckController *>();
        m_check = m_window.commandAction(QStringLiteral("tools.checkPage"));
        if (!m_controller || !m_check)
            qFatal("the window has no page checking");
    }

    void load(const QByteArray &page)
    {
        m_window.session().resetText(page, PageFormat{"UTF-8", false}, PageSession::ResetReason::Load);
        settle();
    }

    // Milliseconds from 检查网页 until the panel shows the problems.
    double checkOnce()
    {
        QSignalSpy shown(m_controller, &CheckController::panelUpdated);
        QElapsedTimer timer;
        timer.start();
        m_check->trigger();
        if (!QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000))
            qFatal("no check result");
        QCoreApplication::processEvents(); // the panel paints
        return timer.nsecsElapsed() / 1e6;
    }

    // The longest time the event loop was held while the marks were made.
    double longestStallWhileMarking()
    {
        QElapsedTimer gap;
        double longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        QSignalSpy shown(m_controller, &CheckController::panelUpdated);
        m_check->trigger();
        if (!QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000))
            qFatal("no check result");
        // panelUpdated comes after the first slice of marks: time from there on.
        gap.start();
        tick.start();
        if (!QTest::qWaitFor([&] { return !m_controller->marking(); }, 60000))
            qFatal("marking never ended");
        tick.stop();
        return longest;
    }

    // Milliseconds per typed character, each until the window is idle, with checks after pauses.
    double typingMedian(int keys)
    {
        QsciScintilla *editor = m_window.editor();
        editor->setFocus();
        editor->setCursorPosition(editor->lines() / 2, 0);
        std::vector<double> times;
        for (int i = 0; i < keys; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(editor, char('a' + i % 26));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (i % 10 == 9) { // a pause: 输入时检查 checks the page meanwhile
                QSignalSpy shown(m_controller, &CheckController::panelUpdated);
                if (!QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000))
                    qFatal("no check while typing");
            }
        }
        return median(times);
    }

    int problemsShown() const { return m_controller->panel() ? int(m_controller->panel()->problems().size()) : 0; }

private:
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    MainWindow m_window;
    CheckController *m_controller = nullptr;
    QAction *m_check = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    int runs = 11;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    Bench bench;
    std::printf("%-52s %10s\n", "检查网页 (until the panel shows the problems)", "median");
    for (const qsizetype size : {qsizetype(100) * 1024, qsizetype(1024) * 1024}) {
        bench.load(legacyAspPage(size));
        const double first = bench.checkOnce(); // includes starting the checker process
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(bench.checkOnce());
        std::printf("legacy ASP page %5lld KiB, %5d problems: %8.1f ms (first check %.1f ms)\n", (long long)(size / 1024),
                    bench.problemsShown(), median(times), first);
    }

    bench.load(manyProblemsPage(10000));
    const double stall = bench.longestStallWhileMarking();
    std::printf("marking %d problems: longest event-loop stall %.1f ms\n", bench.problemsShown(), stall);

    bench.load(legacyAspPage(1024 * 1024));
    bench.checkOnce();
    std::printf("typing on the 1 MiB page, panel open, 输入时检查 on: %.3f ms per character (median)\n", bench.typingMedian(41));
    return 0;
}
