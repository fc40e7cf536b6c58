#include "core/page/pagestatus.h"

QString sizeText(qint64 bytes)
{
    // Hundredths of a KiB, rounded half up, in integers so that no float error creeps in.
    const qint64 hundredths = (bytes * 200 + 1024) / 2048;
    QString text = QString::number(hundredths / 100);
    const qint64 frac = hundredths % 100;
    if (frac != 0) {
        text += QLatin1Char('.');
        if (frac % 10 == 0)
            text += QString::number(frac / 10);
        else
            text += QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char('k');
}
