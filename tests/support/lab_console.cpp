#include "lab_console.h"

#include "protocol/frames.h"

namespace rwtest {

namespace {

rw::ReplyDispatcher::Services LabServices()
{
    rw::ReplyDispatcher::Services s;
    s.langTxt = [](int) { return QString(); };
    s.localAddress = [] { return QString(); };
    s.localNetmask = [] { return QString(); };
    return s;
}

} // namespace

LabConsole::LabConsole(const rw::AppHome &home)
    : registry(diagram, tree, catalog, messages, alarms, home, clock),
      dispatcher(console, registry, alarms, catalog, endpoint, LabServices())
{
    console.home = home;
    console.messages = &messages;
    console.clock = &clock;
    endpoint.setReceiver([this](const QByteArray &datagram) { dispatcher.UDPUDPRead(datagram); });
}

void LabConsole::open(const QString &address, quint16 port)
{
    console.bindAddress = address;
    endpoint.setListenPort(port);
    endpoint.OpenEndpoint(address);
}

void LabConsole::search(const QStringList &types, const QString &host)
{
    console.pending = rw::PendingOp::Search;
    console.searchType = types.size() == 1 ? types.front() : QStringLiteral("00");
    console.deviceTypeFilter = types.size() == 1 ? types.front() : QString();
    registry.ClearDevices();
    for (const QString &type : types)
        for (rw::FrameLength length : rw::kFrameLengths)
            endpoint.SendDatagram(host, console.commandPort, rw::BuildSearchFrame(length, type));
}

} // namespace rwtest
