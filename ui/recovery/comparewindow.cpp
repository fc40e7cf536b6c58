#include "ui/recovery/comparewindow.h"
#include "markup/linediff.h"
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace {

QList<int> fill(QPlainTextEdit *view, const QList<QByteArray> &lines, const QList<bool> &marks)
{
    QString text;
    for (const QByteArray &line : lines) {
        QByteArray shown = line;
        while (shown.endsWith('\n') || shown.endsWith('\r'))
            shown.chop(1);
        text += QString::fromUtf8(shown) + QLatin1Char('\n');
    }
    text.chop(1);
    view->setPlainText(text);
    QList<QTextEdit::ExtraSelection> selections;
    QList<int> marked;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(view->document()->findBlockByNumber(int(i)));
        s.format.setBackground(QColor(255, 215, 200));
        s.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections.append(s);
        marked.append(int(i));
    }
    view->setExtraSelections(selections);
    return marked;
}

}

CompareWindow::CompareWindow(const QByteArray &mine, const QByteArray &onDisk, QWidget *parent)
    : QWidget(parent, Qt::Window), m_mine(new QPlainTextEdit(this)), m_disk(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("比较"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("编辑器中的网页"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("磁盘上的文件"), this), 0, 1);
    layout->addWidget(m_mine, 1, 0);
    layout->addWidget(m_disk, 1, 1);
    for (QPlainTextEdit *view : {m_mine, m_disk}) {
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    const linediff::Marks marks = linediff::compare(mine, onDisk);
    m_markedMine = fill(m_mine, marks.leftLines, marks.left);
    m_markedDisk = fill(m_disk, marks.rightLines, marks.right);
    connect(m_mine->verticalScrollBar(), &QScrollBar::valueChanged, m_disk->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_disk->verticalScrollBar(), &QScrollBar::valueChanged, m_mine->verticalScrollBar(), &QScrollBar::setValue);
    resize(900, 600);
}
