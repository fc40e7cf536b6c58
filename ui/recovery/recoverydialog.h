#pragma once
#include "core/recovery/recoveryoffer.h"
#include <QDialog>
#include <QList>

class QTableWidget;

// 恢复未保存的网页: one row per kept copy with 恢复, 放弃 and 稍后, and the same for all rows.
// Each choice is reported at once; the dialog closes when every row has one.
class RecoveryDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { Recover, Discard, Later };
    Q_ENUM(Choice)

    RecoveryDialog(const QList<RecoveryRow> &rows, const QString &folderProblem, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // Rows still waiting for a choice.
    int openRows() const;

    void choose(int row, Choice choice);
    void chooseAll(Choice choice);

signals:
    void chosen(int row, RecoveryDialog::Choice choice);

protected:
    void reject() override; // closing the dialog leaves the rest for later

private:
    QTableWidget *m_table;
    QList<RecoveryRow> m_rows;
    QList<bool> m_done;
};
