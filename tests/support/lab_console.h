#pragma once

// The console's core session without a window, with boxes recorded. Lab
// tests and benchmarks drive searches with it from inside the namespace lab
// (or on loopback).

#include "console/core_session.h"
#include "support/fake_messages.h"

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
    rw::CoreSession core;
    rw::Console &console = core.console;
    rw::AlarmList &alarms = core.alarms;
    rw::DeviceRegistry &registry = core.registry;
    rw::UdpEndpoint &endpoint = core.endpoint;
    rw::ReplyDispatcher &dispatcher = core.dispatcher;

private:
    bool m_inLab = false;
};

} // namespace rwtest
