/*
 * Shows the site folder as a tree and turns the user's actions into signals for the site
 * controller. SiteFilesModel filters a read-only QFileSystemModel by name inside the site, and
 * adds the dragged paths to drag data under its own MIME type. SiteTree accepts only drags
 * carrying that type. On a drop it emits moveRequested with the paths and the target folder and
 * moves nothing itself. SitePanel puts the tree under a title with a grip on its right. It reports
 * activated files, reuses one lazily built context menu, and resizes itself from grip drags, never
 * below MinimumWidth.
 */
#include "ui/site/sitepanel.h"
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Reads back what mimeData wrote: UTF-8 paths joined by newlines, with empty pieces dropped. Null
// data, or a drag without the site's format, gives an empty list, which the tree refuses.
QStringList sitePaths(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(SiteFilesModel::MimeType))
        return {};
    return QString::fromUtf8(mime->data(SiteFilesModel::MimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One context-menu entry; a separator goes before it when separatorBefore is set.
struct CommandCaption
{
    SitePanel::Command command;
    const char *caption;
    bool separatorBefore;
};

// The order here is the menu's order. contextMenuFor finds Rename and Delete again by caption, so
// those two captions must match the strings there.
const CommandCaption MenuCommands[] = {
    {SitePanel::Command::NewPage, "新建网页", false},
    {SitePanel::Command::NewFolder, "新建文件夹", false},
    {SitePanel::Command::Rename, "重命名", true},
    {SitePanel::Command::Delete, "删除", false},
    {SitePanel::Command::Reveal, "在文件管理器中显示", true},
    {SitePanel::Command::CopyPath, "复制路径", false},
};

}

SiteFilesModel::SiteFilesModel(QObject *parent) : QSortFilterProxyModel(parent), m_files(new QFileSystemModel(this))
{
    // Without QDir::Hidden: dot files and folders stay out.
    m_files->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    // Read-only, so the view's editing and drops cannot change the disk through the model; moves
    // go through the rename plan.
    m_files->setReadOnly(true);
    m_files->setResolveSymlinks(false);
    setSourceModel(m_files);
    // Off, so each folder is shown or hidden by its own name, whatever it contains.
    setRecursiveFilteringEnabled(false);
}

void SiteFilesModel::setRoot(const QString &root)
{
    // Cleaned so it compares with the model's paths, which have '/' separators and no trailing
    // slash; filterAcceptsRow and contextMenuFor rely on this.
    m_root = QDir::cleanPath(root);
    m_files->setRootPath(m_root);
}

QModelIndex SiteFilesModel::rootIndex() const
{
    return mapFromSource(m_files->index(m_root));
}

QModelIndex SiteFilesModel::indexOf(const QString &path) const
{
    return mapFromSource(m_files->index(QDir::cleanPath(path)));
}

QString SiteFilesModel::pathOf(const QModelIndex &index) const
{
    // An invalid index stands for the site folder itself, e.g. a right-click on empty space.
    return index.isValid() ? m_files->filePath(mapToSource(index)) : m_root;
}

// For example, '.git', 'page.html~' and 'Old.BAK' are hidden, while 'index.html' is shown.
bool SiteFilesModel::shown(const QString &fileName)
{
    return !fileName.startsWith(QLatin1Char('.')) && !fileName.endsWith(QLatin1Char('~'))
           && !fileName.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive);
}

bool SiteFilesModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    const QModelIndex index = m_files->index(row, 0, parent);
    // Only what lies inside the site is judged by name; the folders above it lead there.
    const QString path = m_files->filePath(index);
    // Rows on the way down to the site always pass. For root /s, /s/x is judged by name, but /s
    // itself and / are not.
    if (!path.startsWith(m_root + QLatin1Char('/')))
        return true;
    return shown(index.data().toString());
}

QMimeData *SiteFilesModel::mimeData(const QModelIndexList &indexes) const
{
    // The base data is kept and the site's format is added. Only column-0 indexes are used, so
    // each row counts once even when indexes for several of its columns are passed.
    QMimeData *mime = QSortFilterProxyModel::mimeData(indexes);
    if (!mime)
        return mime;
    QStringList paths;
    for (const QModelIndex &index : indexes)
        if (index.column() == 0)
            paths << pathOf(index);
    mime->setData(MimeType, paths.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

SiteTree::SiteTree(QWidget *parent) : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drags start as moves. dropEvent still reports a copy, so the drag's own move handling
    // removes nothing.
    setDefaultDropAction(Qt::MoveAction);
}

// A drop on empty space targets the site folder, a drop on a file targets the folder holding it,
// and a drop on a folder targets that folder.
QString SiteTree::folderAt(const QPoint &pos) const
{
    // Assumes the tree's model is a SiteFilesModel, which SitePanel sets it to be.
    auto *files = static_cast<SiteFilesModel *>(model());
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return files->root();
    const QString path = files->pathOf(index.siblingAtColumn(0));
    return QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
}

void SiteTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (sitePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SiteTree::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event); // scrolls and opens folders while hovering
    if (sitePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SiteTree::dropEvent(QDropEvent *event)
{
    const QStringList paths = sitePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // The move is the controller's to make, through the rename plan; the drag itself moves nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    emit moveRequested(paths, folderAt(event->position().toPoint()));
}

SitePanel::SitePanel(QWidget *parent)
    : QWidget(parent), m_model(new SiteFilesModel(this)), m_view(new SiteTree(this)), m_title(new QLabel(this)), m_grip(new QWidget(this))
{
    setObjectName(QStringLiteral("sitePanel"));
    m_view->setObjectName(QStringLiteral("siteTree"));
    m_view->setModel(m_model);
    // Only the name column stays visible.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_view->hideColumn(column);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    // No inline editing: renames go through the Rename command and the rename plan.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_title->setObjectName(QStringLiteral("siteTitle"));
    m_title->setContentsMargins(4, 2, 4, 2);
    m_grip->setObjectName(QStringLiteral("siteGrip"));
    m_grip->setFixedWidth(5);
    m_grip->setCursor(Qt::SplitHCursor);
    // The panel watches the grip's mouse events in eventFilter to resize itself.
    m_grip->installEventFilter(this);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addWidget(m_view, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(column, 1);
    layout->addWidget(m_grip);

    // Only files are reported; activating a folder emits nothing.
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        const QString path = m_model->pathOf(index.siblingAtColumn(0));
        if (!QFileInfo(path).isDir())
            emit activated(path);
    });
    // The menu is built for whatever lies under the pointer, or for the site folder on empty
    // space.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_view->indexAt(pos);
        contextMenuFor(m_model->pathOf(index))->popup(m_view->viewport()->mapToGlobal(pos));
    });
    connect(m_view, &SiteTree::moveRequested, this, &SitePanel::moveRequested);
}

void SitePanel::setRoot(const QString &root)
{
    m_model->setRoot(root);
    m_view->setRootIndex(m_model->rootIndex());
    // The title shows the folder's name, and the tooltip shows its full path with native
    // separators.
    m_title->setText(QDir(root).dirName());
    m_title->setToolTip(QDir::toNativeSeparators(root));
}

QString SitePanel::currentPath() const
{
    return m_model->pathOf(m_view->currentIndex().siblingAtColumn(0));
}

QMenu *SitePanel::contextMenuFor(const QString &path)
{
    // Built once. Each action reads the target path from the menu's 'path' property when
    // triggered, so one menu serves every entry.
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("siteMenu"));
        for (const CommandCaption &c : MenuCommands) {
            if (c.separatorBefore)
                m_menu->addSeparator();
            QAction *action = m_menu->addAction(QString::fromUtf8(c.caption));
            const Command command = c.command;
            connect(action, &QAction::triggered, this, [this, command] { emit commandChosen(command, m_menu->property("path").toString()); });
        }
    }
    m_menu->setProperty("path", path);
    // The site's folder itself is neither renamed nor deleted from here.
    const bool entry = QDir::cleanPath(path) != m_model->root();
    for (QAction *action : m_menu->actions()) {
        if (action->text() == QStringLiteral("重命名") || action->text() == QStringLiteral("删除"))
            action->setEnabled(entry);
    }
    return m_menu;
}

void SitePanel::setPreferredWidth(int width)
{
    // Widths under MinimumWidth (80) are raised to it. updateGeometry makes the layout read
    // sizeHint again.
    m_width = std::max(MinimumWidth, width);
    updateGeometry();
}

QSize SitePanel::sizeHint() const
{
    return {m_width, 300};
}

bool SitePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grip) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Global x is kept because the grip moves as the panel widens. Width = start width
                // + distance: pressed at x 500 with width 220 and moved to 540, it gives 260.
                m_dragFrom = int(mouse->globalPosition().x());
                m_widthFrom = width();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragFrom >= 0) {
                const int x = int(static_cast<QMouseEvent *>(event)->globalPosition().x());
                setPreferredWidth(m_widthFrom + x - m_dragFrom);
                emit widthChanged(m_width);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Release ends the drag but is passed on; with -1, later moves are not taken as
            // resizing.
            m_dragFrom = -1;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
