// Placeholder until the page-file codec lands: UTF-8 only.
#include "core/pagefile.h"
#include <QFile>
#include <QSaveFile>

bool PageFormat::isUtf8() const { return encoding == "UTF-8"; }
bool PageFormat::isGb18030() const { return encoding == "GB18030"; }

namespace pagefile {
DecodedPage decode(QByteArrayView fileBytes) { return {fileBytes.toByteArray(), PageFormat{"UTF-8", false}}; }
bool encode(QByteArrayView document, const PageFormat &, QByteArray *fileBytes, QString *) { *fileBytes = document.toByteArray(); return true; }
qint64 encodedLength(QByteArrayView document, const PageFormat &) { return document.size(); }
bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) { *error = f.errorString(); return false; }
    *bytes = f.readAll();
    return true;
}
bool writeFile(const QString &path, QByteArrayView bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), bytes.size()) != bytes.size() || !f.commit()) { *error = f.errorString(); return false; }
    return true;
}
}
