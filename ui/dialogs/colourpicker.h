#pragma once
#include <QColor>
#include <QComboBox>
#include <functional>

// A drop-down of named colour swatches. Its last entry, 其他颜色..., asks for any colour;
// a colour chosen that way joins every picker for the rest of the session.
class ColourPicker : public QComboBox
{
    Q_OBJECT
public:
    // What 其他颜色... asks; an invalid colour means cancelled. The platform's colour dialog
    // unless a test sets another; an empty chooser restores it.
    using Chooser = std::function<QColor(const QColor &initial, QWidget *parent)>;
    static void setChooser(Chooser chooser);

    explicit ColourPicker(QWidget *parent = nullptr);

    // While 其他颜色... is current, the colour chosen before it.
    QColor colour() const;
    // Chooses the swatch of that colour; returns false when there is none.
    bool setColour(const QColor &colour);

private:
    void chooseOther();

    int m_last = 0;
};
