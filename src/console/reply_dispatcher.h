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

class QTimer;

namespace rw {

class AlarmIntake;
class AlarmList;
class DatagramSender;
class DatagramView;
class DeviceRegistry;
class MessageCatalog;

// Decides what each received datagram is and acts on it: announcements fill
// the registry, acknowledgements end the pending operation, reports become
// alarm rows or go to the link monitor. Everything runs on the GUI thread,
// one datagram at a time. It reaches devices through the registry and
// dialogs through the link interfaces only.
//
// Which binary reply is wanted comes from the command table (frames.h): the
// command awaited with the pending operation names its acknowledgement;
// while no command is awaited, reports are taken.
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

    // The access timer (Timer1) and the batch time-out (TimBatchEdtIP) of
    // the main window.
    void setTimers(QTimer *timer1, QTimer *batchTimer);
    DispatcherLinks &links() { return m_links; }

    // The single handler for every datagram the endpoint receives; sender is
    // the datagram's source address (IPv4, 0 when unknown).
    void UDPUDPRead(const QByteArray &datagram, quint32 sender = 0);
    // Access time-out.
    void Timer1Timer();

private:
    void dispatchBinary(const DatagramView &d, quint32 sender);
    void dispatchText(const DatagramView &d, quint32 sender);

    void handleAnnouncement(const DatagramView &d);
    void handleAck(ReplyKind kind, const DatagramView &d);
    void handleBatchAck(ReplyKind kind, const DatagramView &d);
    void handleReport(ReplyKind kind, const DatagramView &d, quint32 sender);
    void addReportRow(quint32 sender, AlarmType code, const QString &type, const QString &device,
                      const QString &text);
    void handleMonitoringIpAck(const DatagramView &d);
    void handleSwitchStatus(const DatagramView &d, quint32 sender);

    void stopTimer1();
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
    QTimer *m_timer1 = nullptr;
    QTimer *m_batchTimer = nullptr;
};

} // namespace rw
