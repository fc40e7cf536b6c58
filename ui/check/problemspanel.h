#pragma once
#include "core/check/checkproblem.h"
#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QTreeView;

// The rows of the problems panel: kind, line, column, message.
class ProblemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setProblems(QList<CheckProblem> problems);
    const QList<CheckProblem> &problems() const { return m_problems; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<CheckProblem> m_problems;
};

// The panel below the editing area that lists a check's problems. It only shows them and says
// what the user asked for; the check controller does the rest.
class ProblemsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProblemsPanel(QWidget *parent = nullptr);

    void setProblems(const QList<CheckProblem> &problems);
    // A line in the header instead of the counts (checking, not finished, a style sheet); the
    // rows stay unless `clearRows`.
    void setNote(const QString &note, bool clearRows);
    void setRules(CheckRules rules);
    CheckRules rules() const;

    QTreeView *view() const { return m_view; }
    QLabel *header() const { return m_header; }
    QComboBox *rulesChooser() const { return m_rules; }
    const QList<CheckProblem> &problems() const { return m_model->problems(); }

    QSize sizeHint() const override;

signals:
    void problemChosen(const CheckProblem &problem);
    void rulesChosen(CheckRules rules);
    void closeRequested();

private:
    void choose(const QModelIndex &index);

    ProblemsModel *m_model;
    QTreeView *m_view;
    QLabel *m_header;
    QComboBox *m_rules;
};

// "2 个错误，1 个警告，3 个提示", or "没有发现问题".
QString problemCounts(const QList<CheckProblem> &problems);
