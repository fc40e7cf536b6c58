#pragma once
#include "core/recovery/pagekeeper.h"
#include <QObject>
#include <QPointer>
#include <functional>

class WindowHost;
class DialogSeam;
class FileChangeBar;
#include "ui/recovery/comparewindow.h"

// Never lose work, for one window: keeps its unsaved page in the recovery folder, watches its
// file, shows the bar above the editor when another program changed that file, asks before 保存
// overwrites such a change, and at start-up offers the pages of editors that are gone.
class RecoveryController : public QObject
{
    Q_OBJECT
public:
    RecoveryController(WindowHost &window, DialogSeam &seam, const QString &folder = recovery::defaultFolder());
    ~RecoveryController() override;

    PageKeeper &keeper() { return m_keeper; }
    // Made when first needed: most windows never show it.
    FileChangeBar *bar();
    CompareWindow *compareWindow() const { return m_compare; }

    // At start-up: offers in one dialog the copies left by editors that are gone. The first
    // recovered page goes into `first`'s window, each further one into a window made by
    // `newWindow`, which answers with that window's controller (null: no window).
    static void offerRecovery(RecoveryController &first, const std::function<RecoveryController *()> &newWindow,
                              const QString &folder = recovery::defaultFolder(), bool intoFirst = true);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onDiskChange(filewatch::Reaction reaction);
    void reload(bool quietly);
    void compare();
    bool allowOverwrite(const QString &path);

    WindowHost &m_window;
    DialogSeam &m_seam;
    PageKeeper m_keeper;
    FileChangeBar *m_bar = nullptr;
    QPointer<CompareWindow> m_compare;
};
