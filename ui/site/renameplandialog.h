#pragma once
#include "ui/site/siteengineseam.h"
#include <QDialog>

class QTreeWidget;

// Before a rename or move writes anything: every page whose links change and how, and the
// links that are listed but left alone. 确定 goes ahead, 取消 leaves every file as it is.
class RenamePlanDialog : public QDialog
{
    Q_OBJECT
public:
    RenamePlanDialog(const QString &root, const SiteMovePlan &plan, QWidget *parent = nullptr);
    QTreeWidget *list() const { return m_list; }

private:
    QTreeWidget *m_list;
};
