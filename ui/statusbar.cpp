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
        addWidget(label);
        m_parts[i] = label;
    }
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
