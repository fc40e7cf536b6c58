#pragma once
#include "ui/site/siteengineseam.h"
#include <QWidget>

class QLabel;
class QTreeWidget;

// The link report below the editing area: the problems of the site's links by page and line.
// A click on one asks for its page at the link.
class LinkReportPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LinkReportPanel(QWidget *parent = nullptr);

    // Pages are shown relative to `root`.
    void setProblems(const QString &root, const QList<SiteLinkProblem> &problems, const QString &note);
    void setNote(const QString &note);
    QTreeWidget *view() const { return m_view; }
    QLabel *header() const { return m_header; }
    QSize sizeHint() const override;

signals:
    void problemChosen(const SiteLinkProblem &problem);
    void closeRequested();

private:
    QTreeWidget *m_view;
    QLabel *m_header;
    QList<SiteLinkProblem> m_problems;
};
