/*
 * Drives the console's core session without a window. The constructor notes whether it is built
 * inside the lab's PC namespace. open() binds the endpoint but refuses any address other than
 * loopback unless that holds. search() cancels what runs, empties the registry and sends search
 * frames.
 */
#include "lab_console.h"

#include "common/errors.h"
#include "netlab.h"
#include "protocol/frames.h"

namespace rwtest {

LabConsole::LabConsole(const rw::AppHome &home, const NetLab *lab)
    : core({home, QString()}, messages, clock), m_inLab(lab && lab->inPcNamespace())
{
}

void LabConsole::open(const QString &address, quint16 port)
{
    // An empty address would bind every address, so it is refused too and named that way in the
    // error.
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
    console.operation->finish(rw::OperationOutcome::Cancelled);
    console.operation->start(rw::PendingOp::Search);
    console.searchType = types.size() == 1 ? rw::DeviceTypeFromText(types.front()) : rw::DeviceType::Any;
    registry.ClearDevices();
    // One datagram per type and frame length: the two default types with two lengths make four.
    for (const QString &type : types)
        for (rw::FrameLength length : rw::kFrameLengths)
            endpoint.SendDatagram(host, console.commandPort, rw::BuildSearchFrame(length, type));
}

} // namespace rwtest
