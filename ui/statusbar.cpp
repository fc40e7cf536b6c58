/*
 * Builds a status bar of nine fixed-width sunken labels, captions alternating with values, and
 * keeps them visible while a passing message shows. keepPartsInSight, tied to messageChanged,
 * creates a note label for the message on the first one and swaps it with any parts added through
 * addPart. paintEvent draws the frames without the message text that QStatusBar would paint
 * itself. showStatus writes page metrics into the value labels.
 */
#include "ui/statusbar.h"
#include "core/page/pagestatus.h"
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
struct Part
{
    int width;
    const char *text;
};
// Even indexes up to 6 are captions and odd ones their values: 1 line count, 3 caret line, 5 caret
// column, 7 size. Index 8 starts empty.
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
    // QStatusBar hides its parts while a message shows; here the parts stay and the message goes
    // into a part of its own at the end.
    connect(this, &QStatusBar::messageChanged, this, &StatusBar::keepPartsInSight);
}

void StatusBar::addPart(QWidget *part, int stretch)
{
    // Once the note exists it sits last, so later parts go in before it, after the nine and
    // earlier extras; with two extras already there, the next goes in at index 11.
    if (m_note)
        insertWidget(PartCount + int(m_extraParts.size()), part, stretch);
    else
        addWidget(part, stretch);
    m_extraParts.append(part);
}

void StatusBar::keepPartsInSight(const QString &message)
{
    // No note is created until the first non-empty message.
    if (!m_note && message.isEmpty())
        return;
    if (!m_note) {
        m_note = new QLabel(this);
        m_note->setObjectName(QStringLiteral("note"));
        addWidget(m_note, 1);
    }
    m_note->setText(message);
    for (QLabel *part : m_parts)
        part->show();
    // The message takes the place of the parts after the nine while it shows.
    for (QWidget *part : std::as_const(m_extraParts))
        part->setVisible(message.isEmpty());
    m_note->setVisible(!message.isEmpty());
}

// As QStatusBar paints itself, less the message text, which shows in its own part.
void StatusBar::paintEvent(QPaintEvent *event)
{
    // Without a message the base paints as usual. With one, only item frames are drawn, each
    // child's rectangle widened by 2 px and heightened by 1 px on each side.
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!part->isVisible() || part->isWindow())
            continue;
        const QRect frame = part->geometry().adjusted(-2, -1, 2, 1);
        if (!event->rect().intersects(frame))
            continue;
        QStyleOption option;
        option.rect = frame;
        option.palette = palette();
        option.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &option, &painter, part);
    }
}

void StatusBar::setPartText(int part, const QString &text)
{
    // std::array::at throws std::out_of_range for a part outside 0–8.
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
