#pragma once
#include <QByteArrayView>

// Scintilla stops the program on a null text, which an empty QByteArray gives.
inline const char *textPointer(QByteArrayView text)
{
    return text.empty() ? "" : text.constData();
}
