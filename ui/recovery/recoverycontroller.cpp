#include "ui/recovery/recoverycontroller.h"
#include "core/page/dialogseam.h"
#include "core/page/pagesession.h"
#include "ui/recovery/comparewindow.h"
#include "ui/recovery/filechangebar.h"
#include "ui/windowhost.h"
#include "ui/recovery/recoverydialog.h"
#include <QEvent>
#include <QStatusBar>

namespace {
const QString Title = QStringLiteral("询问");
}

RecoveryController::RecoveryController(WindowHost &window, DialogSeam &seam, const QString &folder)
    : QObject(window.hostWidget()), m_window(window), m_seam(seam), m_keeper(window.session(), folder)
{
    connect(&m_keeper, &PageKeeper::changedOnDisk, this, &RecoveryController::onDiskChange);
    connect(&m_keeper, &PageKeeper::keepingFailed, this, [this](const QString &reason) {
        m_window.showMessage(QStringLiteral("无法保存恢复副本（%1），将稍后再试").arg(reason), 10000);
    });
    connect(&m_window.events(), &WindowEvents::closing, &m_keeper, &PageKeeper::discard);
    m_window.document().setOverwriteCheck([this](const QString &path) { return allowOverwrite(path); });
    m_window.hostWidget()->installEventFilter(this);
}

RecoveryController::~RecoveryController() = default;

FileChangeBar *RecoveryController::bar()
{
    if (m_bar)
        return m_bar;
    m_bar = new FileChangeBar(m_window.mainArea());
    m_bar->hide();
    m_window.setEditorBar(m_bar);
    connect(m_bar, &FileChangeBar::reloadRequested, this, [this] { reload(false); });
    connect(m_bar, &FileChangeBar::keepMineRequested, this, [this] {
        m_keeper.keepMine();
        m_bar->hide();
    });
    connect(m_bar, &FileChangeBar::compareRequested, this, &RecoveryController::compare);
    connect(m_bar, &FileChangeBar::undoRequested, this, [this] {
        m_keeper.session().undo();
        m_bar->hide();
    });
    connect(m_bar, &FileChangeBar::visibilityChanged, this, [this] { m_window.arrange(); });
    return m_bar;
}

bool RecoveryController::eventFilter(QObject *watched, QEvent *event)
{
    // Watches are lost when a file is replaced by a rename: look again whenever the user comes back.
    if (watched == m_window.hostWidget() && event->type() == QEvent::WindowActivate)
        m_keeper.checkFile();
    return QObject::eventFilter(watched, event);
}

void RecoveryController::onDiskChange(filewatch::Reaction reaction)
{
    switch (reaction) {
    case filewatch::Reaction::Ignore:
        break;
    case filewatch::Reaction::Reload:
        reload(true);
        break;
    case filewatch::Reaction::Ask:
        bar()->showKind(FileChangeBar::Kind::ChangedWithEdits);
        break;
    case filewatch::Reaction::TellRemoved:
        // The page is all that is left of the file: it counts as unsaved, so 保存 writes it back.
        m_window.session().markUnsaved();
        m_window.page().setModified(1);
        bar()->showKind(FileChangeBar::Kind::Removed);
        break;
    }
}

// Takes the file as it is now, as one undo step, keeping the caret on its line.
void RecoveryController::reload(bool quietly)
{
    PageSession &session = m_keeper.session();
    const int line = session.lineFromPosition(session.caret());
    QString error;
    if (!m_keeper.reloadFromDisk(&error)) {
        m_seam.warn(QStringLiteral("Zantry"), QStringLiteral("无法重新载入文件“%1”：%2").arg(session.path(), error));
        return;
    }
    session.setCaret(session.lineStart(qMin(line, session.lineCount() - 1)));
    if (quietly)
        bar()->showKind(FileChangeBar::Kind::Reloaded);
    else if (m_bar)
        m_bar->hide();
}

void RecoveryController::compare()
{
    QByteArray disk;
    QString error;
    if (!m_keeper.diskText(&disk, &error)) {
        m_seam.warn(QStringLiteral("Zantry"), QStringLiteral("无法读取文件“%1”：%2").arg(m_keeper.session().path(), error));
        return;
    }
    if (m_compare)
        m_compare->close();
    m_compare = new CompareWindow(m_keeper.session().text(), disk, m_window.hostWidget());
    m_compare->show();
}

bool RecoveryController::allowOverwrite(const QString &path)
{
    if (!m_keeper.saveWouldOverwriteChanges(path))
        return true;
    const QString text = QStringLiteral("文件“%1”已被其他程序修改，保存将覆盖那些修改。是否仍然保存？").arg(path);
    return m_seam.askYesNoCancel(Title, text) == DialogSeam::Answer::Yes;
}

void RecoveryController::offerRecovery(RecoveryController &first, const std::function<RecoveryController *()> &newWindow,
                                       const QString &folder, bool intoFirst)
{
    RecoveryStore store(folder);
    QString problem;
    const QList<RecoveryStore::Copy> copies = store.takeOrphans(&problem);
    if (copies.isEmpty()) {
        if (!problem.isEmpty())
            first.m_window.showMessage(problem, 10000);
        return;
    }
    QList<RecoveryRow> rows;
    for (const RecoveryStore::Copy &copy : copies)
        rows.append(recovery::describe(copy));
    RecoveryDialog dialog(rows, problem, first.m_window.hostWidget());
    bool firstUsed = !intoFirst;
    QObject::connect(&dialog, &RecoveryDialog::chosen, &dialog, [&](int row, RecoveryDialog::Choice choice) {
        const RecoveryStore::Copy &copy = copies[row];
        switch (choice) {
        case RecoveryDialog::Choice::Recover: {
            RecoveryController *target = firstUsed ? newWindow() : &first;
            firstUsed = true;
            if (!target) {
                store.release(copy.id);
                return;
            }
            target->keeper().restore(copy.page);
            // The page is kept by its new window now (restore wrote its copy).
            store.discard(copy.id);
            break;
        }
        case RecoveryDialog::Choice::Discard:
            store.discard(copy.id);
            break;
        case RecoveryDialog::Choice::Later:
            store.release(copy.id);
            break;
        }
    });
    dialog.exec();
}
