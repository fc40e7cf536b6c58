#pragma once
#include "markup/tagbuilders.h"
#include <QDialog>

class QTableWidget;

// The attributes of one tag as a table of names and values, for tags no builder writes.
// ASP blocks between attributes are shown as they stand and cannot be edited.
class AttributeDialog : public QDialog
{
    Q_OBJECT
public:
    AttributeDialog(const QByteArray &tagName, const QList<markup::AttributeRow> &rows, QWidget *parent = nullptr);

    // The rows as the table holds them now: removed rows are missing, added ones have index -1.
    QList<markup::AttributeRow> rows() const;

    QTableWidget *table() const { return m_table; }
    void addRow();
    void removeCurrentRow();

private:
    void appendRow(const markup::AttributeRow &row, bool editable);

    QTableWidget *m_table;
    QList<markup::AttributeRow> m_original;
};
