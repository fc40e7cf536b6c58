#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace markup {

// The values a dialog read from its controls when 确定 was pressed, by field key.
// Reading a key the dialog did not supply yields "" / false / {} and is remembered,
// so tests can prove that a dialog's definition and its composition agree on names.
class FieldValues
{
public:
    void setText(const QString &key, const QString &value) { m_texts.insert(key, value); }
    void setChecked(const QString &key, bool value) { m_checks.insert(key, value); }
    void setItems(const QString &key, const QStringList &items) { m_items.insert(key, items); }

    QString text(const QString &key) const;
    bool checked(const QString &key) const;
    QStringList items(const QString &key) const;

    QSet<QString> missingKeys() const { return m_missing; }

private:
    QHash<QString, QString> m_texts;
    QHash<QString, bool> m_checks;
    QHash<QString, QStringList> m_items;
    mutable QSet<QString> m_missing;
};

}
