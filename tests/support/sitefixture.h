#pragma once
// A small site for the site part's tests: pages that link to each other, a picture, a style
// sheet, a script and a file of another kind, in a folder of its own for every test.
#include "core/desktop/recentfiles.h"
#include "core/desktop/settings.h"
#include "ui/mainwindow.h"
#include "ui/site/sitecontroller.h"
#include "ui/site/siteengineseam.h"
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace sitefixture {


inline const QByteArray IndexPage = "<html><head><title>\xe9\xa6\x96\xe9\xa1\xb5</title></head><body></body></html>\r\n"; // 首页

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readBack(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The names the panel shows in `folder`, once it has read it.
inline QStringList shownNames(SitePanel *panel, const QString &folder)
{
    SiteFilesModel *model = panel->model();
    const QModelIndex parent = model->indexOf(folder);
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    names.sort();
    return names;
}

inline QList<MainWindow *> mainWindows()
{
    QList<MainWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<MainWindow *>(widget))
            windows << window;
    return windows;
}

// Plans every move with one link edit to confirm and reports a fixed list.
class ListingEngine : public PlainSiteEngine
{
public:
    using PlainSiteEngine::PlainSiteEngine;
    QList<SiteLinkProblem> problems;

    std::optional<SiteMovePlan> planMove(const QString &from, const QString &to, QString *error) override
    {
        auto plan = PlainSiteEngine::planMove(from, to, error);
        if (plan)
            plan->edits << SiteLinkEdit{from, 3, QStringLiteral("old.html"), QStringLiteral("new.html")};
        return plan;
    }
    void checkLinks() override { emit linksChecked(problems, {}); }
};

struct Site
{
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    QStringList openedOnDesktop;

    QString path(const QString &name) const { return root + QLatin1Char('/') + name; }

    // Once per test program: the trash goes with the test's own folders, and files the
    // desktop would open are only noted.
    void setUpOnce()
    {
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        SiteController::setDesktopOpener([this](const QString &p) { openedOnDesktop << p; });
    }

    void make()
    {
        dir = std::make_unique<QTemporaryDir>();
        root = dir->filePath(QStringLiteral("site"));
        writeFile(path("index.html"), IndexPage);
        writeFile(path("news/a.html"), "<html><head><title>A</title></head>\r\n<body><a href=\"../index.html\">home</a></body></html>\r\n");
        QImage picture(12, 7, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QDir().mkpath(path("images"));
        QVERIFY(picture.save(path("images/logo.png")));
        writeFile(path("css/site.css"), "body { color: black }\r\n");
        writeFile(path("js/menu.js"), "var a;\r\n");
        writeFile(path("files/R&D notes.zip"), "PK");
        openedOnDesktop.clear();
        RecentFiles(Settings::instance(), RecentFiles::SitesKey).clear();
        Settings::instance().remove(SiteController::WidthKey);
        Settings::instance().remove(SiteController::ShownKey);
    }
};

}
