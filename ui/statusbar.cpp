#include "ui/statusbar.h"
#include "core/pagestatus.h"
#include <QLabel>

namespace {
struct Part
{
    int width;
    const char *text;
};
constexpr Part Parts[StatusBar::PartCount] = {
    {55, "程序行数"}, {50, "0"}, {55, "光标行位"}, {50, "1"}, {55, "光标列位"},
    {50, "0"},       {55, "程序长度"}, {55, ""}, {55, ""},
};
}

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < PartCount; ++i) {
        auto *label = new QLabel(QString::fromUtf8(Parts[i].text), this);
        label->setFixedWidth(Parts[i].width);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setObjectName(QStringLiteral("part%1").arg(i));
        // The bar paints a passing message under its parts; filled parts keep it out of sight.
        label->setAutoFillBackground(true);
        addWidget(label);
        m_parts[i] = label;
    }
    // QStatusBar hides its parts while a message shows; here the parts stay and the message goes
    // into a part of its own at the end.
    connect(this, &QStatusBar::messageChanged, this, &StatusBar::keepPartsInSight);
}

void StatusBar::addPart(QWidget *part, int stretch)
{
    part->setAutoFillBackground(true);
    if (m_note)
        insertWidget(PartCount + int(m_extraParts.size()), part, stretch);
    else
        addWidget(part, stretch);
    m_extraParts.append(part);
}

void StatusBar::keepPartsInSight(const QString &message)
{
    if (!m_note && message.isEmpty())
        return;
    if (!m_note) {
        m_note = new QLabel(this);
        m_note->setObjectName(QStringLiteral("note"));
        m_note->setAutoFillBackground(true);
        addWidget(m_note, 1);
    }
    m_note->setText(message);
    for (QLabel *part : m_parts)
        part->show();
    for (QWidget *part : std::as_const(m_extraParts))
        part->show();
    m_note->setVisible(!message.isEmpty());
}

void StatusBar::setPartText(int part, const QString &text)
{
    m_parts.at(part)->setText(text);
}

QString StatusBar::partText(int part) const
{
    return m_parts.at(part)->text();
}

int StatusBar::partWidth(int part) const
{
    return m_parts.at(part)->width();
}

void StatusBar::showStatus(const PageStatus &status)
{
    setPartText(7, status.size);
    setPartText(1, status.lineCount);
    setPartText(3, status.caretLine);
    setPartText(5, status.caretColumn);
}
