/*
 * Declares the font dialog: construct it from a preset FontChoice, run it, and when it is accepted
 * read the result with choice().
 */
#pragma once
#include "core/page/dialogseam.h"
#include <QDialog>

class QFontComboBox;
class QComboBox;
class QCheckBox;
class QPushButton;

// Face, size, bold, italic, underline and colour in one dialog.
class FontDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FontDialog(const DialogSeam::FontChoice &preset, QWidget *parent = nullptr);
    DialogSeam::FontChoice choice() const;

private:
    void setColour(const QColor &colour);

    QFontComboBox *m_face;
    QComboBox *m_size;
    QCheckBox *m_bold;
    QCheckBox *m_italic;
    QCheckBox *m_underline;
    QPushButton *m_colourButton;
    // The colour that choice() returns; the button only mirrors it.
    QColor m_colour;
};
