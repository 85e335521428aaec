/*
 * Carries out the single-device commands and checks what the operator typed for them. Every
 * command goes through run, which claims the console's operation with its time-out before anything
 * is sent; a throw while sending finishes that operation as failed and is rethrown. Broadcast
 * frames go out through send, one datagram per entry of kFrameLengths when sendBothLengths is
 * used, with an optional pause after each. The check functions stop at the first failing rule and
 * return its refusal, or nullopt when every rule passes.
 */
#include "config/device_commands.h"

#include "common/console.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "protocol/switch_text.h"
#include "protocol/udp_endpoint.h"
#include "devices/device_info.h"

#include <QStringList>

namespace rw {

// The device's IP comes from its attributes, not from the tree text; an unknown key yields nullopt
// rather than a throw.
std::optional<CommandDevice> CommandDeviceOf(const DeviceRegistry &registry, const QString &key)
{
    const Device *d = registry.FindDevice(key);
    if (!d)
        return std::nullopt;
    return CommandDevice{key, d->typeText(), d->tabText(), DeviceAttribute(*d, device_info::kIp)};
}

DeviceCommands::DeviceCommands(Console &console, DatagramSender &sender, Pause pause)
    : m_console(console), m_sender(sender), m_pause(std::move(pause))
{
}

// A false start means another operation holds the console; throwing before send leaves that
// operation untouched and puts nothing on the wire.
template <typename Send> void DeviceCommands::run(PendingOp kind, int timeoutMs, Send send)
{
    Operation &op = *m_console.operation;
    if (!op.start(kind, timeoutMs))
        throw OperationRunningError();
    try {
        send();
    } catch (...) {
        // Nothing will answer what was not sent: the console is idle again.
        op.finish(OperationOutcome::Failure);
        throw;
    }
}

// Without a pause function the datagrams of one command go back to back; with one, each is
// followed by kPauseMs of waiting with events running.
void DeviceCommands::send(const QString &host, const QByteArray &bytes)
{
    m_sender.SendDatagram(host, m_console.commandPort, bytes);
    if (m_pause)
        m_pause(kPauseMs);
}

template <typename Build> void DeviceCommands::sendBothLengths(Build build)
{
    const QString broadcast = QString::fromLatin1(kBroadcastAddress);
    for (const FrameLength length : kFrameLengths)
        send(broadcast, build(length));
}

void DeviceCommands::SetNetwork(const CommandDevice &d, const QString &ip, const QString &mask, const QString &gateway)
{
    const FrameTarget target{d.key, d.dType};
    run(PendingOp::SetNetwork, 5000, [&] {
        sendBothLengths([&](FrameLength l) { return BuildSetNetworkFrame(l, target, ip, mask, gateway); });
    });
}

void DeviceCommands::SetName(const CommandDevice &d, const QString &name, const QString &number)
{
    const FrameTarget target{d.key, d.dType};
    run(PendingOp::SetName, 3000,
        [&] { sendBothLengths([&](FrameLength l) { return BuildNameFrame(l, target, name, number); }); });
}

void DeviceCommands::SetAlarmInputs(const CommandDevice &d, AlarmInputMode input1, AlarmInputMode input2)
{
    run(PendingOp::SetAlarmInputs, 3000, [&] {
        send(QString::fromLatin1(kBroadcastAddress),
             BuildAlarmInputFrame(FrameLength::Short, FrameTarget{d.key, d.dType}, input1, input2));
    });
}

void DeviceCommands::FactoryReset(const CommandDevice &d)
{
    run(PendingOp::FactoryReset, 5000, [&] {
        // Only tab "13" gets the built reset frame; any other tab sends the same reset text once
        // per frame length, ignoring the length.
        if (d.tab == QLatin1String("13")) {
            const FrameTarget target{d.key, d.dType};
            sendBothLengths([&](FrameLength l) { return BuildFactoryResetFrame(l, target); });
        } else {
            const QByteArray text = BuildResetText(d.key);
            sendBothLengths([&](FrameLength) { return text; });
        }
    });
}

void DeviceCommands::WebService(const CommandDevice &d, bool on)
{
    // Unlike the other commands this goes to the device's own trimmed address, not broadcast, and
    // without the pause.
    run(on ? PendingOp::WebServiceOn : PendingOp::WebServiceOff, 3000, [&] {
        m_sender.SendDatagram(d.ip.trimmed(), m_console.commandPort,
                              BuildWebServiceFrame(FrameLength::Short, FrameTarget{d.key, d.dType}, on));
    });
}

// Any exception that is neither of the two named errors, whatever its type, maps to N_NetWorkErr.
const char *CommandFailureTextId(const std::exception &e)
{
    if (dynamic_cast<const OperationRunningError *>(&e))
        return "N_OperationRunning";
    if (dynamic_cast<const DeviceGoneError *>(&e))
        return "N_SearchFirst";
    return "N_NetWorkErr";
}

std::optional<Refusal> CheckAddressInput(const std::array<QString, 4> &fields, const QString &mask,
                                         const QString &gateway, const MessageCatalog &catalog)
{
    using Box = Refusal::Box;
    const auto refuse = [&](const char *id) {
        return Refusal{Box::Information, catalog.GetMsgText(id), true, Refusal::Field::None};
    };
    // The first field is judged before the full parse so that 127, 0 and 224 or more get their own
    // texts: "300" gives N_InvalidIPBg223, while "abc" fails toInt and falls through to
    // N_InvalidIPaddrReEnt in the loop.
    const QString first = fields[0].trimmed();
    if (first == QLatin1String("127"))
        return refuse("N_InvalidIPNot127");
    if (first == QLatin1String("0"))
        return refuse("N_InvalidIPaddrReEnt");
    bool ok = false;
    const int firstValue = first.toInt(&ok);
    if (ok && firstValue >= 224)
        return refuse("N_InvalidIPBg223");
    // An empty field has no message of its own: it is no address.
    Octets address{};
    for (int i = 0; i < 4; ++i) {
        address[std::size_t(i)] = fields[std::size_t(i)].trimmed().toInt(&ok);
        if (!ok || address[std::size_t(i)] < 0 || address[std::size_t(i)] > 255)
            return refuse("N_InvalidIPaddrReEnt");
    }
    const auto octets = [](const QString &dotted) {
        Octets o{};
        const QStringList parts = dotted.split(QLatin1Char('.'));
        for (int i = 0; i < 4 && i < parts.size(); ++i)
            o[std::size_t(i)] = parts.at(i).trimmed().toInt();
        return o;
    };
    if (!InSameSubnet(address, octets(mask), octets(gateway)))
        return Refusal{Box::Tip, QStringLiteral("IP地址和默认网关不在同一个网络."), false, Refusal::Field::None};
    if (!IsValidHostAddress(gateway))
        return Refusal{Box::Plain, catalog.GetMsgText("N_InvalidDefGateway"), false, Refusal::Field::None};
    // The address edit holds four fields of 0..255; typed text may not.
    const auto dottedQuad = [](const QString &t) {
        const QStringList parts = t.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return false;
        for (const QString &p : parts) {
            bool good = false;
            const int v = p.toInt(&good);
            if (!good || v < 0 || v > 255)
                return false;
        }
        return true;
    };
    if (!dottedQuad(mask))
        return Refusal{Box::Plain, QStringLiteral("无效子网掩码。"), false, Refusal::Field::None};
    // Both gateway failures share one text; a bad mask reported here gets the same text as the
    // dottedQuad refusal above.
    switch (CheckGatewayAndMask(gateway, mask)) {
    case GatewayCheck::gatewayIsBroadcast:
    case GatewayCheck::gatewayInvalid:
        return Refusal{Box::Plain, QStringLiteral("无效网关地址。"), false, Refusal::Field::None};
    case GatewayCheck::maskInvalid:
        return Refusal{Box::Plain, QStringLiteral("无效子网掩码。"), false, Refusal::Field::None};
    case GatewayCheck::ok:
        break;
    }
    return std::nullopt;
}

bool NameCharactersAllowed(const QString &text, bool doubleByte)
{
    // A space, or any ASCII punctuation other than '-' and '_', fails both tests. A non-ASCII
    // character passes only when doubleByte is set and it survives a GBK round trip as exactly two
    // bytes.
    for (const QChar c : text) {
        const bool ascii = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
        const bool chinese = doubleByte && c.unicode() >= 0x80 && toGbk(QString(c)).size() == 2 &&
                             fromGbk(toGbk(QString(c))) == QString(c);
        if (!ascii && !chinese)
            return false;
    }
    return true;
}

std::optional<Refusal> CheckNameInput(const QString &name, const QString &number, const MessageCatalog &catalog)
{
    using Field = Refusal::Field;
    const auto refuse = [&](const char *what, const char *why, Field focus) {
        return Refusal{Refusal::Box::Plain, catalog.GetMsgText(what) + catalog.GetMsgText(why), false, focus};
    };
    // Emptiness is judged on the raw texts, so a name of spaces only passes here and is measured
    // trimmed below.
    if (name.isEmpty())
        return refuse("N_DeviceName", "N_NoEmpty", Field::None);
    if (number.isEmpty())
        return refuse("N_DeviceNo", "N_NoEmpty", Field::None);
    // 22 GBK bytes or more is refused, so 21 is the limit: ten Chinese characters (20 bytes) pass,
    // eleven (22) do not.
    if (toGbk(name.trimmed()).size() >= 22)
        return refuse("N_DeviceName", "N_NoLengthBg21", Field::Name);
    if (toGbk(number.trimmed()).size() >= 22)
        return refuse("N_DeviceNo", "N_NoLengthBg21", Field::Number);
    // Only the number is refused for inner spaces; the focus goes to the field at fault, while the
    // empty-field refusals set no focus.
    if (number.trimmed().contains(QLatin1Char(' ')))
        return refuse("N_DeviceNo", "N_NoHaveSpace", Field::Number);
    return std::nullopt;
}

} // namespace rw
