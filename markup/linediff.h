#pragma once
#include <QByteArray>
#include <QList>

// Which lines of two texts differ, for showing them side by side: a line is marked when it is
// not part of a longest run of lines the two texts share in order. Lines end after "\n".
namespace linediff {

struct Marks
{
    QList<QByteArray> leftLines;
    QList<QByteArray> rightLines;
    QList<bool> left;  // one per line of the left text: true when it differs
    QList<bool> right;
};

QList<QByteArray> splitLines(QByteArrayView text);
Marks compare(QByteArrayView left, QByteArrayView right);

}
