#pragma once

#include "common/console.h"
#include "protocol/dispatcher_links.h"
#include "protocol/switch_text.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QStandardItem;
class QTimer;

namespace rw {

class AlarmList;
class DatagramSender;
class DatagramView;
class DeviceRegistry;
class MessageCatalog;

// Decides what each received datagram is and acts on it: announcements fill
// the registry, acknowledgements end the pending operation, reports become
// alarm rows or go to the link monitor. Everything runs on the GUI thread,
// one datagram at a time.
class ReplyDispatcher
{
public:
    struct Services
    {
        // Entry n of the text table (alarm texts).
        std::function<QString(int)> langTxt;
        // The local address and netmask for unicast-or-broadcast choices.
        std::function<QString()> localAddress;
        std::function<QString()> localNetmask;
        SwitchModelMarkers markers;
    };

    ReplyDispatcher(Console &console, DeviceRegistry &registry, AlarmList &alarms, const MessageCatalog &catalog,
                    DatagramSender &sender, Services services);

    // The access timer (Timer1) and the batch time-out (TimBatchEdtIP) of
    // the main window.
    void setTimers(QTimer *timer1, QTimer *batchTimer);
    DispatcherLinks &links() { return m_links; }

    // The single handler for every datagram the endpoint receives.
    void UDPUDPRead(const QByteArray &datagram);
    // Access time-out.
    void Timer1Timer();

    // What a binary reply is taken for, by pending operation and reply code.
    enum class Handler {
        Announcement,
        NameAck,
        AddressAck,
        BatchAddressAck,
        ResetAck,
        WebServiceAck,
        BatchRestartAck,
        AlarmInputAck,
        Reports,
        Drop,
    };
    static Handler Route(PendingOp pending, const QString &replyCode);

private:
    void dispatchBinary(const DatagramView &d);
    void dispatchText(const DatagramView &d);

    void handleAnnouncement(const DatagramView &d);
    void handleAck(Handler h, const DatagramView &d);
    void handleBatchAck(Handler h, const DatagramView &d);
    void handleReport(const QString &code, const DatagramView &d);
    void handleMonitoringIpAck(const DatagramView &d);
    void handleSwitchStatus(const DatagramView &d);

    void stopTimer1();
    void succeed(const char *messageId);
    void fail(const char *messageId);
    QString now() const;
    QStandardItem *deviceNodeByMacDigits(const QString &digits) const;
    QString text(const char *id) const;

    Console &m_console;
    DeviceRegistry &m_registry;
    AlarmList &m_alarms;
    const MessageCatalog &m_catalog;
    DatagramSender &m_sender;
    Services m_services;
    DispatcherLinks m_links;
    QTimer *m_timer1 = nullptr;
    QTimer *m_batchTimer = nullptr;
};

} // namespace rw
