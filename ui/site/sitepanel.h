#pragma once
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTreeView>
#include <QWidget>

class QFileSystemModel;
class QLabel;

// The files of the site as the panel shows them: hidden files and backups ("*~", "*.bak") left out.
class SiteFilesModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SiteFilesModel(QObject *parent = nullptr);

    // Reads the folder lazily, one level at a time as it is opened, and follows the disk.
    void setRoot(const QString &root);
    QString root() const { return m_root; }
    QModelIndex rootIndex() const;
    QModelIndex indexOf(const QString &path) const;
    QString pathOf(const QModelIndex &index) const;
    QFileSystemModel *files() const { return m_files; }

    static bool shown(const QString &fileName);
    static inline const QString MimeType = QStringLiteral("application/x-zantry-site-files");

    QMimeData *mimeData(const QModelIndexList &indexes) const override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QFileSystemModel *m_files;
    QString m_root;
};

// The tree: drags carry the site's own type as well as the files' addresses, and a drop of the
// site's files on a folder asks for a move.
class SiteTree : public QTreeView
{
    Q_OBJECT
public:
    explicit SiteTree(QWidget *parent = nullptr);

signals:
    void moveRequested(const QStringList &paths, const QString &folder);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString folderAt(const QPoint &pos) const;
};

// The site panel down the left of the window: the folder's tree, a line with its name, and a
// grip along its right edge that sets its width. It says what the user asked; the site
// controller does it.
class SitePanel : public QWidget
{
    Q_OBJECT
public:
    enum class Command { NewPage, NewFolder, Rename, Delete, Reveal, CopyPath };

    explicit SitePanel(QWidget *parent = nullptr);

    void setRoot(const QString &root);
    QString root() const { return m_model->root(); }
    SiteFilesModel *model() const { return m_model; }
    SiteTree *view() const { return m_view; }
    // The file or folder the user chose, the site's folder when none.
    QString currentPath() const;

    void setPreferredWidth(int width);
    int preferredWidth() const { return m_width; }
    QSize sizeHint() const override;

    // The context menu for the entry at `path` (tests call it without the mouse).
    QMenu *contextMenuFor(const QString &path);

    static constexpr int MinimumWidth = 80;

signals:
    void activated(const QString &path);
    void commandChosen(SitePanel::Command command, const QString &path);
    void moveRequested(const QStringList &paths, const QString &folder);
    // The user dragged the grip; the window lays itself out again.
    void widthChanged(int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SiteFilesModel *m_model;
    SiteTree *m_view;
    QLabel *m_title;
    QWidget *m_grip;
    QMenu *m_menu = nullptr;
    int m_width = 220;
    int m_dragFrom = -1; // the grip's press, in global x; -1 when not dragging
    int m_widthFrom = 0;
};
