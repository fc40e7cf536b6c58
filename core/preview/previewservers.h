#pragma once
#include <QString>
#include <QStringList>

// Server addresses for ASP folders: an ASP page in such a folder is previewed, as saved, from
// the server. Kept in the settings as "folder\taddress" rows; shared by the editor and the
// preview process.
namespace previewservers {

QStringList rows();
void setRows(const QStringList &rows);
// The address for the page at `path`'s folder; empty when it has none.
QString addressFor(const QString &path);
// The address of `path` itself on that server; empty when its folder has none.
QString pageAddress(const QString &path);
// Gives `folder` an address (always ending in '/'), or none when `address` is empty.
void setAddress(const QString &folder, const QString &address);

} // namespace previewservers
