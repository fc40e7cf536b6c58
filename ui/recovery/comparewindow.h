#pragma once
#include <QWidget>

class QPlainTextEdit;

// Two texts side by side, read-only, the lines that differ marked: the page as it is in the
// editor and its file as another program left it.
class CompareWindow : public QWidget
{
    Q_OBJECT
public:
    CompareWindow(const QByteArray &mine, const QByteArray &onDisk, QWidget *parent = nullptr);

    QPlainTextEdit *mineView() const { return m_mine; }
    QPlainTextEdit *diskView() const { return m_disk; }
    // Line numbers (0-based) marked on each side.
    QList<int> markedMine() const { return m_markedMine; }
    QList<int> markedDisk() const { return m_markedDisk; }

private:
    QPlainTextEdit *m_mine;
    QPlainTextEdit *m_disk;
    QList<int> m_markedMine;
    QList<int> m_markedDisk;
};
