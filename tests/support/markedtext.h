#pragma once
#include <QByteArray>
#include <utility>

// A fixture text with its caret marked by "|": the text without the mark, and the caret's offset.
inline std::pair<QByteArray, qsizetype> withCaret(QByteArray marked)
{
    const qsizetype caret = marked.indexOf('|');
    marked.remove(caret, 1);
    return {marked, caret};
}
