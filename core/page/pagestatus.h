#pragma once
#include <QString>

// The page metrics shown in the status bar.
struct PageStatus
{
    QString lineCount = QStringLiteral("0");
    QString caretLine = QStringLiteral("1");
    QString caretColumn = QStringLiteral("0");
    QString size; // e.g. "0.13k"
    friend bool operator==(const PageStatus &, const PageStatus &) = default;
};

// Bytes as KiB with at most two decimals, halves rounded up, no trailing zeros, then "k".
QString sizeText(qint64 bytes);
