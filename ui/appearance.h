#pragma once
#include <QColor>
#include <QFont>

// Faces the interface names: 宋体 (Song) and 楷体_GB2312 (Kai), mapped to the
// Debian fonts that carry them, with a sans fallback that covers every character.
namespace appearance {
QFont songFont(int pixelSize, bool bold = false);
QFont kaiFont(int pixelSize, bool bold = false);
QFont uiFont();
// Static captions of dialogs: the Song face, as the interface was drawn for it.
QFont labelFont();
inline const QColor EditorBackground(128, 160, 128);
}
