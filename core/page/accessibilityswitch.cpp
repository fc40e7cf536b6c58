#include "core/page/accessibilityswitch.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QList>
#include <QWidget>

namespace {

class Observer : public QAccessible::ActivationObserver
{
public:
    static Observer &instance()
    {
        if (!s_instance) {
            s_instance = new Observer;
            s_instance->m_active = QAccessible::isActive();
            QAccessible::installActivationObserver(s_instance);
            QAccessible::installFactory(plainInterface);
            qAddPostRoutine(release);
        }
        return *s_instance;
    }

    static Observer *existing() { return s_instance; }

    void add(AccessibilitySwitch::Client *client)
    {
        m_clients.append(client);
        client->accessibilityChanged(m_active);
    }

    void remove(AccessibilitySwitch::Client *client) { m_clients.removeAll(client); }

    void accessibilityActiveChanged(bool active) override
    {
        m_active = active;
        for (AccessibilitySwitch::Client *client : std::as_const(m_clients))
            client->accessibilityChanged(active);
    }

private:
    static void release()
    {
        QAccessible::removeFactory(plainInterface);
        QAccessible::removeActivationObserver(s_instance);
        delete s_instance;
        s_instance = nullptr;
    }

    // Factories installed last are asked first, so QScintilla's own one is passed over.
    static QAccessibleInterface *plainInterface(const QString &, QObject *object)
    {
        if (!s_instance || s_instance->m_active)
            return nullptr;
        for (const AccessibilitySwitch::Client *client : std::as_const(s_instance->m_clients)) {
            if (client->showsView(object)) {
                if (auto *widget = qobject_cast<QWidget *>(object))
                    return new QAccessibleWidget(widget, QAccessible::EditableText);
            }
        }
        return nullptr;
    }

    static inline Observer *s_instance = nullptr;
    QList<AccessibilitySwitch::Client *> m_clients;
    bool m_active = false;
};

} // namespace

void AccessibilitySwitch::add(Client *client)
{
    Observer::instance().add(client);
}

void AccessibilitySwitch::remove(Client *client)
{
    if (Observer *observer = Observer::existing())
        observer->remove(client);
}
