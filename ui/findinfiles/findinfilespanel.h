#pragma once
#include "core/search/filereplace.h"
#include "core/search/filesearch.h"
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QModelIndex;
class QTreeView;
class FindInFilesModel;

// The panel below the editing area for 在文件中查找/在文件中替换: what to find and where, and
// the results as a tree of files and their matching lines. It shows and asks; the controller
// searches and replaces.
class FindInFilesPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Scope { Site, Folder, OpenPages };

    explicit FindInFilesPanel(QWidget *parent = nullptr);
    ~FindInFilesPanel() override;

    void setReplaceMode(bool on);
    bool replaceMode() const { return m_replaceMode; }
    // The site's folder; without one the site cannot be chosen as where to look.
    void setSiteFolder(const QString &folder);
    Scope scope() const;
    void setScope(Scope scope);
    QString folder() const;   // the site's or the chosen folder, by the scope
    void setFolder(const QString &folder);
    search::SearchRequest request() const; // without the open pages
    QString replacement() const;

    // A new search: the list is emptied.
    void clearResults();
    void addResults(const QList<search::FileResult> &results);
    const QList<search::FileResult> &results() const;
    void setRunning(bool running);
    void setStatus(const QString &text);
    QString statusText() const;
    // The files and lines ticked for replacing: each result's left-out lines, and whether it is in.
    bool isTicked(int result) const;
    QSet<int> leftOutLines(int result) const;
    void showPlan(bool on);
    // After a replacement: the files left untouched, each with the reason.
    void showSkipped(const QList<search::SkippedFile> &skipped);
    bool showsPlan() const { return m_plan; }
    void setUndoAvailable(bool on);

    QLineEdit *findEdit() const { return m_find; }
    QLineEdit *replaceEdit() const { return m_replace; }
    QTreeView *tree() const { return m_tree; }
    FindInFilesModel *model() const { return m_model; }
    QComboBox *scopeChooser() const { return m_scope; }
    QPushButton *findButton() const { return m_findButton; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *replaceButton() const { return m_replaceButton; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *undoButton() const { return m_undo; }
    QCheckBox *caseBox() const { return m_case; }
    QCheckBox *wordBox() const { return m_word; }
    QCheckBox *regexBox() const { return m_regex; }
    QLineEdit *patternsEdit() const { return m_patterns; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void findRequested();
    void stopRequested();
    void planRequested();   // 全部替换: search, then show what will change
    void applyRequested();  // the ticked plan is to be written
    void undoRequested();
    void closeRequested();
    // A line (hit >= 0) or a file (hit < 0) of the results was chosen.
    void openRequested(int result, int hit);

private:
    void dropResults(QList<search::FileResult> old);
    void reapSlice();
    void chooseFolder();
    void itemChosen(const QModelIndex &index);

    QLineEdit *m_find;
    QLineEdit *m_replace;
    QLabel *m_replaceLabel;
    QCheckBox *m_case;
    QCheckBox *m_word;
    QCheckBox *m_regex;
    QComboBox *m_scope;
    QLineEdit *m_folder;
    QPushButton *m_browse;
    QLineEdit *m_patterns;
    QPushButton *m_findButton;
    QPushButton *m_stop;
    QPushButton *m_replaceButton;
    QPushButton *m_apply;
    QPushButton *m_undo;
    QLabel *m_status;
    QTreeView *m_tree;
    FindInFilesModel *m_model;
    QString m_siteFolder;
    // Results of an earlier list, freed a slice at a time.
    QList<QList<search::FileResult>> m_deadResults;
    QTimer m_reaper;
    bool m_replaceMode = false;
    bool m_plan = false;
};
