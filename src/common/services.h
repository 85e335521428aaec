#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace rw {

// The four kinds of message box the console shows. Core code talks to this
// interface; the GUI supplies the real boxes and tests script the answers.
class MessageService
{
public:
    virtual ~MessageService() = default;
    // Plain box titled with the application title.
    virtual void plain(const QString &text) = 0;
    // Box titled "Information" with a warning icon.
    virtual void information(const QString &text) = 0;
    // OK/Cancel box titled "Confirm"; true on OK.
    virtual bool confirm(const QString &text) = 0;
    // Standard dialogs.
    virtual void standardInformation(const QString &text) = 0;
    virtual void standardError(const QString &text) = 0;
    virtual bool standardConfirmation(const QString &text) = 0;
    // A warning box with OK and Cancel (Cancel the default) and its own title.
    virtual bool warningOkCancel(const QString &title, const QString &text) = 0;
    // An OK box with a warning icon and its own title. The default shows it
    // as information().
    virtual void warning(const QString &title, const QString &text)
    {
        (void)title;
        information(text);
    }
    // A one-line input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &prompt,
                                             const QString &value) = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class BeepService
{
public:
    virtual ~BeepService() = default;
    virtual void beep(int frequency, int milliseconds) = 0;
};

} // namespace rw
