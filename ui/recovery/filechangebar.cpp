#include "ui/recovery/filechangebar.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
struct KindText
{
    FileChangeBar::Kind kind;
    const char *text;
};
const KindText Texts[] = {
    {FileChangeBar::Kind::ChangedWithEdits, "文件已被其他程序修改"},
    {FileChangeBar::Kind::Reloaded, "文件已被其他程序修改，已重新载入"},
    {FileChangeBar::Kind::Removed, "文件已被删除或移走，网页仍保留，保存时将重新写入"},
};
}

FileChangeBar::FileChangeBar(QWidget *parent)
    : QFrame(parent),
      m_label(new QLabel(this)),
      m_reload(new QPushButton(QStringLiteral("重新载入"), this)),
      m_keepMine(new QPushButton(QStringLiteral("保留我的"), this)),
      m_compare(new QPushButton(QStringLiteral("比较"), this)),
      m_undo(new QPushButton(QStringLiteral("撤销"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setObjectName(QStringLiteral("fileChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 244, 200));
    setPalette(p);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_label, 1);
    for (QPushButton *button : {m_reload, m_keepMine, m_compare, m_undo, m_close}) {
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    connect(m_reload, &QPushButton::clicked, this, &FileChangeBar::reloadRequested);
    connect(m_keepMine, &QPushButton::clicked, this, &FileChangeBar::keepMineRequested);
    connect(m_compare, &QPushButton::clicked, this, &FileChangeBar::compareRequested);
    connect(m_undo, &QPushButton::clicked, this, &FileChangeBar::undoRequested);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    m_fade.setSingleShot(true);
    connect(&m_fade, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void FileChangeBar::showKind(Kind kind)
{
    m_kind = kind;
    for (const KindText &t : Texts)
        if (t.kind == kind)
            m_label->setText(QString::fromUtf8(t.text));
    m_reload->setVisible(kind == Kind::ChangedWithEdits);
    m_keepMine->setVisible(kind == Kind::ChangedWithEdits);
    m_compare->setVisible(kind == Kind::ChangedWithEdits);
    m_undo->setVisible(kind == Kind::Reloaded);
    if (kind == Kind::Reloaded)
        m_fade.start(ReloadedShownMs);
    else
        m_fade.stop();
    show();
}

QString FileChangeBar::text() const
{
    return m_label->text();
}

void FileChangeBar::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    emit visibilityChanged();
}

void FileChangeBar::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_fade.stop();
    emit visibilityChanged();
}
