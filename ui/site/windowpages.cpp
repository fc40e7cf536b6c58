#include "ui/site/windowpages.h"
#include "core/page/pagesession.h"
#include "ui/site/sitecontroller.h"
#include "ui/windowhost.h"
#include <QDir>
#include <QFileInfo>

namespace {

QString cleanPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

class WindowPages : public site::OpenPages
{
public:
    QStringList openFiles() const override
    {
        QStringList files;
        const QList<SiteController *> sites = SiteController::all();
        for (SiteController *site : sites)
            if (!site->window().session().path().isEmpty())
                files << cleanPath(site->window().session().path());
        return files;
    }
    std::optional<site::OpenDocument> document(const QString &path) const override
    {
        SiteController *site = SiteController::windowWith(path);
        if (!site)
            return std::nullopt;
        const PageSession &session = site->window().session();
        return site::OpenDocument{session.text(), session.format()};
    }
    bool replace(const QString &path, const QList<site::TextReplacement> &replacements) override
    {
        SiteController *site = SiteController::windowWith(path);
        if (!site)
            return false;
        PageSession &session = site->window().session();
        const PageSession::EditGroup group(session);
        // From the end, so that the earlier ranges stay where they were.
        for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
            session.replace(it->start, it->end, it->text);
        return true;
    }
    void moved(const QString &from, const QString &to) override
    {
        if (SiteController *site = SiteController::windowWith(from))
            site->window().session().setPath(to);
    }
};


}

site::OpenPages &windowPages()
{
    static WindowPages pages;
    return pages;
}
