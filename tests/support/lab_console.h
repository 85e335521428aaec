#pragma once

// The console's core without a window, put together the way start-up does
// it: console context, alarm list, device tree, diagram, registry, UDP
// endpoint and reply dispatcher. Lab tests and benchmarks drive searches
// with it from inside the namespace lab (or on loopback).

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/reply_dispatcher.h"
#include "protocol/udp_endpoint.h"
#include "support/fake_messages.h"
#include "topology/diagram/diagram_document.h"

#include <QStandardItemModel>
#include <QStringList>

namespace rwtest {

class NetLab;

class LabConsole
{
public:
    // home needs a sys/ folder with the shape library (TempHome). Construct
    // it inside the lab's PC namespace (NetLab::enterPc) to use it in the
    // lab: the endpoint's socket and thread live where it was constructed.
    explicit LabConsole(const rw::AppHome &home, const NetLab *lab = nullptr);

    // Opens the endpoint on address:port; every datagram goes to the
    // dispatcher. Refuses (rw::NetworkError) any address but 127.0.0.1
    // unless the console was constructed inside the lab's PC namespace, so
    // nothing ever binds or broadcasts on the host's network. Throws
    // rw::NetworkError when the bind fails.
    void open(const QString &address, quint16 port = rw::kListenPort);

    // A search pass: pending operation Search, empty registry, then the
    // short and the long search frame of each type to host:commandPort.
    void search(const QStringList &types = {QStringLiteral("11"), QStringLiteral("12")},
                const QString &host = QString::fromLatin1(rw::kBroadcastAddress));

    int deviceCount() const { return registry.DeviceCount(); }

    FakeMessages messages;
    rw::SystemClock clock;
    rw::Console console;
    rw::MessageCatalog catalog;
    rw::AlarmList alarms;
    QStandardItemModel tree;
    rw::DiagramDocument diagram;
    rw::DeviceRegistry registry;
    rw::UdpEndpoint endpoint;
    rw::ReplyDispatcher dispatcher;

private:
    bool m_inLab = false;
};

} // namespace rwtest
