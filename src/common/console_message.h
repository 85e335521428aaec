#pragma once

#include <QEvent>
#include <QString>

namespace rw {

// The console message (window message 0x10F6) carried as a Qt event.
// WParam values for the main window: 1 (search, LParam 1), 256 (activate),
// 3333 (process pending events), 9999 (a configuration dialog closed);
// batch windows get 4 and 10, and 255 goes to a dialog's DoMessage255.
class ConsoleMessageEvent : public QEvent
{
public:
    static constexpr int MessageNumber = 0x10F6;
    static QEvent::Type eventType()
    {
        static const int type = QEvent::registerEventType(QEvent::User + MessageNumber);
        return QEvent::Type(type);
    }

    ConsoleMessageEvent(int wParam, long long lParam)
        : QEvent(eventType()), m_wParam(wParam), m_lParam(lParam)
    {
    }

    int wParam() const { return m_wParam; }
    long long lParam() const { return m_lParam; }

private:
    int m_wParam;
    long long m_lParam;
};

} // namespace rw

namespace rw {

// An acknowledgement handed to a batch window (WParam 4 or 10): the MAC
// digits of the device that answered. The event owns its record.
class BatchAckEvent : public ConsoleMessageEvent
{
public:
    BatchAckEvent(int wParam, const QString &macDigits)
        : ConsoleMessageEvent(wParam, 1), m_macDigits(macDigits.left(20))
    {
    }
    const QString &macDigits() const { return m_macDigits; }

private:
    QString m_macDigits;
};

} // namespace rw
