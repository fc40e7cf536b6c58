/*
 * Looks up a dialog's value by key in the table for its type. A key that is not found goes into
 * the mutable m_missing, so const reads can record it, and an empty or false value is returned.
 */
#include "markup/fieldvalues.h"

namespace markup {

QString FieldValues::text(const QString &key) const
{
    auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        m_missing.insert(key);
        return QString();
    }
    return *it;
}
bool FieldValues::checked(const QString &key) const
{
    auto it = m_checks.constFind(key);
    if (it == m_checks.constEnd()) {
        m_missing.insert(key);
        return false;
    }
    return *it;
}
QStringList FieldValues::items(const QString &key) const
{
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd()) {
        m_missing.insert(key);
        return {};
    }
    return *it;
}

}
