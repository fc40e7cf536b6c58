/*
 * Builds a modal font picker from a FontChoice preset and reads an edited FontChoice back out of
 * it. The constructor fills a face combo, an editable size combo, three style boxes and a colour
 * button in one form layout, and choice() collects their state once the dialog has been accepted.
 * The colour lives in m_colour, which only setColour changes, so the button always shows the
 * colour choice() will return.
 */
#include "ui/dialogs/fontdialog.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

FontDialog::FontDialog(const DialogSeam::FontChoice &preset, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("字体"));
    m_face = new QFontComboBox(this);
    m_face->setCurrentFont(QFont(preset.family));
    m_size = new QComboBox(this);
    // Editable so that a size missing from the list can be typed; choice() falls back when the
    // text is not a positive number.
    m_size->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_size->addItem(QString::number(s));
    // A preset size missing from the list still shows, as typed text.
    m_size->setCurrentText(QString::number(preset.pointSize));
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_italic = new QCheckBox(QStringLiteral("斜体"), this);
    m_underline = new QCheckBox(QStringLiteral("下划线"), this);
    m_bold->setChecked(preset.bold);
    m_italic->setChecked(preset.italic);
    m_underline->setChecked(preset.underline);
    m_colourButton = new QPushButton(this);
    // An invalid preset colour starts as black.
    setColour(preset.colour.isValid() ? preset.colour : QColor(Qt::black));
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_colour, this, QStringLiteral("颜色"));
        // An invalid colour means the colour dialog was cancelled, so the old colour stays.
        if (c.isValid())
            setColour(c);
    });

    auto *styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("字体："), m_face);
    form->addRow(QStringLiteral("大小："), m_size);
    form->addRow(QStringLiteral("字形："), styles);
    form->addRow(QStringLiteral("颜色："), m_colourButton);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
}

void FontDialog::setColour(const QColor &colour)
{
    m_colour = colour;
    m_colourButton->setText(colour.name());
    // The caption is the colour's #rrggbb name, drawn on the colour itself: white on dark colours
    // (lightness under 128) and black on light ones, so it stays readable.
    m_colourButton->setStyleSheet(QStringLiteral("background:%1;color:%2")
                                      .arg(colour.name(), colour.lightness() < 128 ? "white" : "black"));
}

DialogSeam::FontChoice FontDialog::choice() const
{
    DialogSeam::FontChoice c;
    c.family = m_face->currentFont().family();
    bool ok = false;
    const int size = m_size->currentText().toInt(&ok);
    // "14" gives 14, while "abc", "0" or "-3" give 10 points.
    c.pointSize = ok && size > 0 ? size : 10;
    c.bold = m_bold->isChecked();
    c.italic = m_italic->isChecked();
    c.underline = m_underline->isChecked();
    c.colour = m_colour;
    return c;
}
