/*
 * Keeps one preview server address per folder as "folder<tab>address" rows in a single settings
 * list. addressFor matches a page's absolute folder exactly against the text before each row's
 * first tab, and pageAddress resolves the percent-encoded file name against that address.
 */
#include "core/preview/previewservers.h"
#include "core/desktop/settings.h"
#include <QFileInfo>
#include <QUrl>

namespace previewservers {
namespace {
constexpr char Key[] = "preview/serverAddresses";
}

QStringList rows()
{
    return Settings::instance().list(Key);
}

void setRows(const QStringList &rows)
{
    Settings::instance().setList(Key, rows);
}

QString addressFor(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString &row : rows()) {
        const qsizetype tab = row.indexOf(QLatin1Char('\t'));
        if (tab > 0 && row.left(tab) == folder)
            return row.mid(tab + 1);
    }
    return {};
}

QString pageAddress(const QString &path)
{
    const QString server = addressFor(path);
    if (server.isEmpty())
        return {};
    return QUrl(server).resolved(QUrl(QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).fileName())))).toString();
}

void setAddress(const QString &folder, const QString &address)
{
    QStringList kept;
    for (const QString &row : rows()) {
        if (!row.startsWith(folder + QLatin1Char('\t')))
            kept.append(row);
    }
    if (!address.isEmpty())
        kept.append(folder + QLatin1Char('\t') + (address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/')));
    setRows(kept);
}

} // namespace previewservers
