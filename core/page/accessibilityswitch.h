#pragma once

class QObject;

// Process-wide: whether assistive technology listens. While none does, the editing areas of
// every page get a plain accessible interface instead of QScintilla's own, which counts the
// characters before the caret on every change and caret move (see changetracker.cpp).
class AccessibilitySwitch
{
public:
    // A page session's views, switched together.
    class Client
    {
    public:
        virtual void accessibilityChanged(bool active) = 0;
        virtual bool showsView(const QObject *object) const = 0;

    protected:
        ~Client() = default;
    };

    // Adds `client` and tells it at once whether assistive technology listens.
    static void add(Client *client);
    static void remove(Client *client);
};
