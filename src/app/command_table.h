#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace rw {

// Every menu item, tool button and popup item of the main window, by its
// objectName, to the handler of the controller that owns it. The window
// connects each control to run(); a control whose name has no handler is
// disabled (see TFrmMain::markUnavailable), never silently inert.
class CommandTable
{
public:
    using Handler = std::function<void()>;

    // Registers (or replaces) the handler of a control.
    void add(const QString &objectName, Handler handler) { m_handlers.insert(objectName, std::move(handler)); }
    bool has(const QString &objectName) const { return m_handlers.contains(objectName); }
    // Runs the handler; false when the control has none.
    bool run(const QString &objectName) const
    {
        const auto it = m_handlers.constFind(objectName);
        if (it == m_handlers.constEnd() || !*it)
            return false;
        const Handler handler = *it; // a handler may replace itself
        handler();
        return true;
    }
    QStringList names() const { return m_handlers.keys(); }

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace rw
