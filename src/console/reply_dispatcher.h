#pragma once

#include "alarms/alarm_type.h"
#include "common/console.h"
#include "console/dispatcher_links.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace rw {

class AlarmIntake;
class AlarmList;
class DatagramSender;
class DatagramView;
class DeviceRegistry;
class MessageCatalog;

// Decides what each received datagram is and acts on it: announcements fill
// the registry, acknowledgements end the console's running operation,
// reports become alarm rows or go to the link monitor. Everything runs on
// the GUI thread, one datagram at a time. It reaches devices through the
// registry and dialogs through the link interfaces only.
//
// What is taken is a table of (running operation, reply) -> handler
// (reply_dispatcher.cpp, kRoutes): while a command waits, only its
// acknowledgement counts; while none does, reports are taken. The time-out
// of a command to one device is said here too (N_TimeOut).
class ReplyDispatcher
{
public:
    struct Services
    {
        // The local address and netmask for unicast-or-broadcast choices.
        std::function<QString()> localAddress;
        std::function<QString()> localNetmask;
        SwitchModelMarkers markers;
        // Where report rows go through (budgets per sender, the list's
        // bound); without one they go straight into the list.
        AlarmIntake *intake = nullptr;
    };

    // The alarm texts come from the catalog's text table.
    ReplyDispatcher(Console &console, DeviceRegistry &registry, AlarmList &alarms, const MessageCatalog &catalog,
                    DatagramSender &sender, Services services);
    ~ReplyDispatcher();
    ReplyDispatcher(const ReplyDispatcher &) = delete;
    ReplyDispatcher &operator=(const ReplyDispatcher &) = delete;

    DispatcherLinks &links() { return m_links; }

    // The single handler for every datagram the endpoint receives; sender is
    // the datagram's source address (IPv4, 0 when unknown).
    void UDPUDPRead(const QByteArray &datagram, quint32 sender = 0);

    // What reached the dispatcher: a reply of the reply table (replies.h) or
    // a text of the switches.
    enum class Incoming {
        Announcement,
        NameAck,
        SetNetworkAck,
        FactoryResetAck,
        WebServiceAck,
        RestartAck,
        AlarmInputAck,
        IoAlarmReport,
        PortMessageReport,
        Text,
    };
    struct Reply
    {
        Incoming kind;
        const DatagramView &d;
        quint32 sender;
    };
    using Handler = void (ReplyDispatcher::*)(const Reply &);
    // The handler of a reply while op runs; null when the reply is dropped.
    static Handler RouteOf(PendingOp op, Incoming kind);

private:
    void dispatch(Incoming kind, const DatagramView &d, quint32 sender);

    void handleAnnouncement(const Reply &r);
    void handleNameAck(const Reply &r);
    void handleNetworkAck(const Reply &r);
    void handleFactoryResetAck(const Reply &r);
    void handleWebServiceAck(const Reply &r);
    void handleAlarmInputAck(const Reply &r);
    void handleBatchAck(const Reply &r);
    void handleReport(const Reply &r);
    void handleResetText(const Reply &r);
    void handleMonitoringIpAck(const Reply &r);
    void handleSwitchStatus(const Reply &r);

    void addReportRow(quint32 sender, AlarmType code, const QString &type, const QString &device,
                      const QString &text);
    void onTimedOut(PendingOp kind);
    void succeed(const char *messageId);
    void fail(const char *messageId);
    QDateTime now() const;
    QString text(const char *id) const;

    Console &m_console;
    DeviceRegistry &m_registry;
    AlarmList &m_alarms;
    const MessageCatalog &m_catalog;
    DatagramSender &m_sender;
    Services m_services;
    DispatcherLinks m_links;
    QMetaObject::Connection m_timedOut;
};

} // namespace rw
