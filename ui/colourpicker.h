#pragma once
#include <QColor>
#include <QComboBox>

// A drop-down of named colour swatches; no platform colour dialog, so tests can drive it.
class ColourPicker : public QComboBox
{
    Q_OBJECT
public:
    explicit ColourPicker(QWidget *parent = nullptr);

    QColor colour() const;
    // Chooses the swatch of that colour; returns false when there is none.
    bool setColour(const QColor &colour);
};
