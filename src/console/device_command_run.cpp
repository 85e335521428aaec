/*
 * Turns one typed device request into the dispatcher's usual dialog-driven flow and waits for it
 * to end. RunDeviceCommand normalises the MAC, checks the number of values and the values
 * themselves, and looks up the device. It then lends the dispatcher objects that answer as the
 * dialogs with the checked values, plus a message sink, sends the frames through DeviceCommands,
 * and sleeps in an event loop until the pending operation finishes. Borrowed restores the
 * session's links and messages however the function returns.
 */
#include "console/device_command_run.h"

#include "common/errors.h"
#include "common/silent_messages.h"
#include "config/device_commands.h"
#include "console/core_session.h"
#include "protocol/codec.h"
#include "storage/adapter_info.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>

namespace rw {

namespace {

// What the address and name dialogs would hand the dispatcher on success.
struct TypedValues : AddressDialogLink, NameDialogLink, AlarmInputDialogLink
{
    // Each field is what the matching dialog's box would return; closeDialog has nothing to close.
    QString ip, mask, gateway, name, number;
    QString ipText() const override { return ip; }
    QString maskText() const override { return mask; }
    QString gatewayText() const override { return gateway; }
    QString nameText() const override { return name; }
    QString numberText() const override { return number; }
    void closeDialog() override {}
};

// The links and the messages of the session, lent to one command and given
// back however it ends.
struct Borrowed
{
    // The member messages is initialised with the session's current service, which is kept for the
    // restore. In the body, the parameter of that name is the one installed.
    Borrowed(CoreSession &s, TypedValues &values, MessageService &messages)
        : session(s), links(s.dispatcher.links()), messages(s.console.messages)
    {
        DispatcherLinks &l = s.dispatcher.links();
        l.addressDialog = &values;
        l.nameDialog = &values;
        l.alarmInputDialog = &values;
        s.console.messages = &messages;
    }
    ~Borrowed()
    {
        // The whole link set is copied back by value, so any link changed while the command ran is
        // undone as well.
        session.dispatcher.links() = links;
        session.console.messages = messages;
    }
    CoreSession &session;
    DispatcherLinks links;
    MessageService *messages;
};

DeviceCommandOutcome refused(const QString &text)
{
    return {DeviceCommandOutcome::Refused, text};
}

} // namespace

QString DeviceKeyOfTypedMac(const QString &mac)
{
    QString t = mac.trimmed();
    if (t.startsWith(QLatin1String("MAC"), Qt::CaseInsensitive))
        t = t.mid(3);
    // Example: "mac00-1e-c0-12-34-56" loses "mac", matches separated, and becomes
    // "MAC001EC0123456". The back-reference \1 forces every separator to equal the first one, so
    // "00-1e:c0-12-34-56" matches neither pattern and gives empty.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    static const QRegularExpression separated(
        QStringLiteral("^[0-9A-Fa-f]{2}([-:])[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    if (separated.match(t).hasMatch())
        t.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    else if (!plain.match(t).hasMatch())
        return {};
    return QStringLiteral("MAC") + t.toUpper();
}

std::optional<int> AlarmInputModeOfText(const QString &text)
{
    // The array index is the mode: "High" gives 1, "3" gives 3, and "4" gives nullopt.
    static const char *const words[] = {"low", "high", "change", "keep"};
    const QString t = text.trimmed().toLower();
    for (int i = 0; i < 4; ++i)
        if (t == QString::number(i) || t == QLatin1String(words[i]))
            return i;
    return std::nullopt;
}

NeighbourTableArp ConsoleArp(const CoreSession &session)
{
    // The address the endpoint really holds; when it listens on every
    // address (or is closed) the one it would bind, else the local address.
    const auto local = [&session] {
        // This is evaluated on every probe, so opening or rebinding the endpoint later changes
        // which network is probed. The probe keeps a reference to session, so session must outlive
        // it.
        QString bound =
            session.endpoint.isOpen() ? session.endpoint.localAddress() : session.EndpointAddress();
        if (bound == QLatin1String("0.0.0.0"))
            bound.clear();
        return bound.isEmpty() ? GetLocalAddress() : bound;
    };
    return NeighbourTableArp(local, [local] { return NetmaskOfAddress(local()); });
}

DeviceCommandOutcome RunDeviceCommand(CoreSession &session, const DeviceCommandRequest &request,
                                      ArpProbe &arp)
{
    using Kind = DeviceCommandRequest::Kind;
    const MessageCatalog &catalog = session.catalog;
    // Only language id 1 gets the English refusal texts below; every other id gets the Chinese
    // ones.
    const bool english = session.console.langId == 1;
    const QString key = DeviceKeyOfTypedMac(request.mac);
    if (key.isEmpty())
        return refused(english ? QStringLiteral("Not a MAC address: %1").arg(request.mac)
                               : QStringLiteral("不是MAC地址：%1").arg(request.mac));
    const QStringList &a = request.args;
    const int wanted = request.kind == Kind::SetIp         ? 3
                       : request.kind == Kind::SetName     ? 2
                       : request.kind == Kind::AlarmInputs ? 2
                                                           : 0;
    if (a.size() != wanted)
        return refused(english ? QStringLiteral("%1 values expected, %2 given").arg(wanted).arg(a.size())
                               : QStringLiteral("需要 %1 个参数，给出了 %2 个").arg(wanted).arg(a.size()));

    TypedValues values;
    std::optional<int> modes[2];
    switch (request.kind) {
    case Kind::SetIp: {
        const QStringList f = a[0].split(QLatin1Char('.'));
        std::array<QString, 4> fields;
        for (int i = 0; i < 4; ++i)
            fields[std::size_t(i)] = f.size() == 4 ? f.at(i) : QString();
        if (const std::optional<Refusal> r = CheckAddressInput(fields, a[1], a[2], catalog))
            return refused(r->text);
        const QString owner = arp.ArpOwner(a[0]);
        // A check that could not run is no answer: like a conflict, it
        // takes --yes (the window asks).
        if (ArpUnchecked(owner) && !request.acceptConflict)
            return refused(
                catalog.GetMsgText("N_IpConflictUncheckedCon_Ps").replace(QLatin1String("%s"), a[0]));
        // A conflict needs an owner that is neither empty nor "No" in any case, and whose last
        // twelve characters differ from the key's. Example: with key MAC001EC0123456, an owner of
        // 001EC0123456 is the device itself, while an owner of 001EC0999999 is refused unless
        // acceptConflict is set.
        if (!ArpUnchecked(owner) && !owner.isEmpty() && owner.toUpper() != QLatin1String("NO") &&
            owner.right(12) != key.right(12) && !request.acceptConflict)
            return refused(catalog.GetMsgText("N_IpConflictCon_Ps").replace(QLatin1String("%s"), a[0]));
        values.ip = a[0].trimmed();
        values.mask = a[1].trimmed();
        values.gateway = a[2].trimmed();
        break;
    }
    case Kind::SetName:
        if (!NameCharactersAllowed(a[0], true) || !NameCharactersAllowed(a[1], false))
            return refused(QString::fromUtf8(kNameKeyRefused));
        if (const std::optional<Refusal> r = CheckNameInput(a[0], a[1], catalog))
            return refused(r->text);
        values.name = a[0];
        values.number = a[1];
        break;
    case Kind::AlarmInputs:
        // The first value that is not a mode refuses the request; parsed modes are kept for the
        // send.
        for (int i = 0; i < 2; ++i)
            if (!(modes[i] = AlarmInputModeOfText(a[i])))
                return refused(
                    english ? QStringLiteral("An alarm input mode is 0..3 or low, high, change, keep: %1")
                                  .arg(a[i])
                            : QStringLiteral("告警类型为 0..3 或 low、high、change、keep：%1").arg(a[i]));
        break;
    default:
        break;
    }

    // The lookup comes after every input check, so bad input is refused even for a device the
    // search did not find.
    const std::optional<CommandDevice> device = CommandDeviceOf(session.registry, key);
    if (!device)
        return {DeviceCommandOutcome::TimedOut,
                english ? QStringLiteral("The search found no device %1").arg(MacTextFromKey(key))
                        : QStringLiteral("搜索未发现设备 %1").arg(MacTextFromKey(key))};

    LastMessage outcome;
    // Declared after outcome, so it is destroyed first and the dispatcher never keeps a pointer to
    // a LastMessage that is already gone.
    Borrowed borrowed(session, values, outcome);
    session.console.selectedDevice = key;
    DeviceCommands commands(session.console, session.endpoint, [](int ms) { QThread::msleep(ulong(ms)); });
    // The console must hold an operation here. The connection below is made before any frame is
    // sent, so a finish that comes during the send is still caught.
    Operation &op = *session.console.operation;
    // The operation ends with the answer or its time-out; the wait sleeps
    // in the event loop until then.
    std::optional<OperationOutcome> ended;
    QEventLoop wait;
    const QMetaObject::Connection done =
        QObject::connect(&op, &Operation::finished, &wait, [&](PendingOp, OperationOutcome o) {
            ended = o;
            wait.quit();
        });
    // Disconnects on every way out, including the return from the catch, so a later finished
    // signal never reaches these locals.
    struct Disconnect
    {
        const QMetaObject::Connection &c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnect{done};
    try {
        switch (request.kind) {
        case Kind::SetIp:
            commands.SetNetwork(*device, values.ip, values.mask, values.gateway);
            break;
        case Kind::SetName:
            commands.SetName(*device, values.name.trimmed(), values.number.trimmed());
            break;
        case Kind::Reset:
            commands.FactoryReset(*device);
            break;
        case Kind::WebOn:
        case Kind::WebOff:
            commands.WebService(*device, request.kind == Kind::WebOn);
            break;
        case Kind::AlarmInputs:
            commands.SetAlarmInputs(*device, AlarmInputMode(*modes[0]), AlarmInputMode(*modes[1]));
            break;
        }
    } catch (const Error &e) {
        // A send that throws starts no wait; the error maps to a catalog text and counts as
        // TimedOut.
        return {DeviceCommandOutcome::TimedOut, catalog.GetMsgText(CommandFailureTextId(e))};
    }
    // When the operation already ended during the send, exec is skipped: exec discards a quit made
    // before it started, so the loop would otherwise never end.
    if (!ended)
        wait.exec();
    // An operation that never reported is taken as Cancelled and, like any outcome other than
    // Success or Failure, gives TimedOut. Each result carries the last message the dispatcher
    // showed.
    switch (ended.value_or(OperationOutcome::Cancelled)) {
    case OperationOutcome::Success:
        return {DeviceCommandOutcome::Success, outcome.last};
    case OperationOutcome::Failure:
        return {DeviceCommandOutcome::DeviceFailed, outcome.last};
    default:
        return {DeviceCommandOutcome::TimedOut, outcome.last};
    }
}

} // namespace rw
