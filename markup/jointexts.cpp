/*
 * Sums the piece sizes first so the result is allocated once, then appends each piece in order.
 */
#include "markup/jointexts.h"

QString JoinTexts(std::initializer_list<QStringView> pieces)
{
    qsizetype total = 0;
    for (QStringView p : pieces)
        total += p.size();
    QString out;
    out.reserve(total);
    for (QStringView p : pieces)
        out.append(p);
    return out;
}
