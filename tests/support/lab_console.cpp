#include "lab_console.h"

#include "common/errors.h"
#include "netlab.h"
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

LabConsole::LabConsole(const rw::AppHome &home, const NetLab *lab)
    : registry(diagram, tree, catalog, messages, alarms, home, clock),
      dispatcher(console, registry, alarms, catalog, endpoint, LabServices()),
      m_inLab(lab && lab->inPcNamespace())
{
    console.home = home;
    console.messages = &messages;
    console.clock = &clock;
    endpoint.setReceiver([this](const QByteArray &datagram) { dispatcher.UDPUDPRead(datagram); });
}

void LabConsole::open(const QString &address, quint16 port)
{
    if (address != QLatin1String("127.0.0.1") && !m_inLab)
        throw rw::NetworkError(
            QStringLiteral("refused to open %1 outside the namespace lab: only 127.0.0.1 is safe "
                           "on the host's network")
                .arg(address.isEmpty() ? QStringLiteral("every address") : address));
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
