#pragma once
#include "core/search/filereplace.h"
#include "core/search/filesearch.h"
#include <QAbstractItemModel>
#include <QHash>
#include <QSet>

// The results of 在文件中查找 for the panel's tree: a row per file and under it a row per listed
// line. A batch costs one insertion; the texts are made only for the rows a view shows, so a
// search of a big site leaves the window's thread to the search.
// In the plan of 全部替换 files and lines carry ticks; after a replacement the rows are the files
// left untouched instead.
class FindInFilesModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        ResultRole = Qt::UserRole, // the row's index in results(), -1 for a file left untouched
        HitRole,                   // the line's index in the file's hits, -1 for a file
        MarkFromRole,              // lines: the match within the shown text
        MarkLengthRole,
        LineRole,                  // lines: the 1-based line number
    };

    explicit FindInFilesModel(QObject *parent = nullptr);

    // The folder the listed paths are shown relative to (empty: full paths).
    void setRoot(const QString &root) { m_root = root; }
    QString root() const { return m_root; }

    void append(const QList<search::FileResult> &batch);
    const QList<search::FileResult> &results() const { return m_results; }
    // Empties the model at once and hands back its results, for the caller to let go of them
    // when it suits (a site's worth takes a while to free).
    QList<search::FileResult> takeResults();
    // Empties the model and lists these files, with the reason each was left; no row opens.
    QList<search::FileResult> showSkipped(const QList<search::SkippedFile> &skipped);

    // While the plan is shown every row has a tick; showing it ticks them all.
    void setPlan(bool on);
    bool plan() const { return m_plan; }
    // Whether the file is in the plan (never outside the plan), and the line numbers of its
    // lines that are left out.
    bool isTicked(int result) const;
    QSet<int> leftOutLines(int result) const;
    // A file's tick sets all its lines; a line's is that of every match on the same line, and
    // ticking one ticks its file.
    void setFileTicked(int result, bool on);
    void setLineTicked(int result, int line, bool on);

    QModelIndex fileIndex(int result) const;
    QModelIndex hitIndex(int result, int hit) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString fileText(const search::FileResult &r) const;
    void linesChanged(int result);

    // Lines the search kept no text for get it when first shown.
    mutable QList<search::FileResult> m_results;
    mutable QHash<int, QString> m_undescribed; // results whose file could not be read again, and why
    QList<search::SkippedFile> m_skipped;
    QString m_root;
    bool m_plan = false;
    // The plan's ticks as what differs from all ticked: nothing to set up per file or batch.
    QSet<int> m_unticked;
    QHash<int, QSet<int>> m_leftOut;
};
