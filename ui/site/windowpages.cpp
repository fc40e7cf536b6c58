/*
 * Gives the link engine, which may call from a worker thread, access to the pages open in editor
 * windows. Each OpenPages method goes through onWindowsThread, which runs the work directly on the
 * GUI thread or posts it there and blocks until it is done. The work then finds the window by path
 * through SiteController. windowPages hands out one shared instance.
 */
#include "ui/site/windowpages.h"
#include "core/page/pagesession.h"
#include "ui/site/sitecontroller.h"
#include "ui/windowhost.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

QString cleanPath(const QString &path)
{
    // Empty stays empty instead of becoming the current folder; other paths become absolute and
    // cleaned so they compare with the engine's paths.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Runs `work` on the windows' thread: at once there, else handed to it and waited for (a
// rename of a large site runs on a worker thread while the windows go on painting).
template<typename Work>
auto onWindowsThread(Work work)
{
    // On the GUI thread a blocking queued call would wait for itself, so the work runs directly.
    if (QThread::currentThread() == qApp->thread())
        return work();
    // Needs a default-constructible result. The lambda captures by reference, which holds because
    // this thread is blocked until it has run.
    decltype(work()) result{};
    QMetaObject::invokeMethod(qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

class WindowPages : public site::OpenPages
{
public:
    QStringList openFiles() const override
    {
        return onWindowsThread([] { return files(); });
    }
    std::optional<site::OpenDocument> document(const QString &path) const override
    {
        return onWindowsThread([&] { return documentHere(path); });
    }
    bool replace(const QString &path, const QList<site::TextReplacement> &replacements) override
    {
        return onWindowsThread([&] { return replaceHere(path, replacements); });
    }
    void moved(const QString &from, const QString &to) override
    {
        // Returns a value only so onWindowsThread has a result type; when no window holds `from`,
        // nothing changes.
        onWindowsThread([&] {
            if (SiteController *site = SiteController::windowWith(from))
                site->window().session().setPath(to);
            return true;
        });
    }

private:
    static QStringList files()
    {
        QStringList files;
        const QList<SiteController *> sites = SiteController::all();
        for (SiteController *site : sites)
            if (!site->window().session().path().isEmpty())
                files << cleanPath(site->window().session().path());
        return files;
    }
    static std::optional<site::OpenDocument> documentHere(const QString &path)
    {
        SiteController *site = SiteController::windowWith(path);
        if (!site)
            return std::nullopt;
        const PageSession &session = site->window().session();
        return site::OpenDocument{session.text(), session.format()};
    }
    static bool replaceHere(const QString &path, const QList<site::TextReplacement> &replacements)
    {
        SiteController *site = SiteController::windowWith(path);
        if (!site)
            return false;
        PageSession &session = site->window().session();
        // Expects the replacements in ascending, non-overlapping order. With ranges 10–12 and
        // 40–45, replacing 40–45 first keeps 10–12 where it was even if the new text changes
        // length.
        const PageSession::EditGroup group(session);
        // From the end, so that the earlier ranges stay where they were.
        for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
            session.replace(it->start, it->end, it->text);
        return true;
    }
};


}

site::OpenPages &windowPages()
{
    // A function-local static, built on the first call and shared by every caller.
    static WindowPages pages;
    return pages;
}
