#include "pagefixtures.h"
#include <QFile>

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(ZANTRY_TEST_DATA "/pagefile/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}
