#include "cli/cli_session.h"

#include "devices/manual_list.h"
#include "devices/search.h"
#include "protocol/codec.h"
#include "storage/adapter_info.h"
#include "storage/settings.h"
#include "topology/diagram/diagram_shapes.h"

#include <QDir>
#include <QHostAddress>
#include <cstdio>

namespace rw::cli {

Options ParseOptions(const QStringList &args, const QString &executableDir)
{
    Options o;
    o.home = executableDir;
    for (int i = 1; i < args.size() && o.error.isEmpty(); ++i) {
        const QString &a = args.at(i);
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return {};
            }
            return args.at(++i);
        };
        if (a == QLatin1String("--home")) {
            o.home = value();
        } else if (a == QLatin1String("--bind")) {
            o.bindAddress = value();
            QHostAddress probe;
            if (o.error.isEmpty() &&
                (!probe.setAddress(o.bindAddress) || probe.protocol() != QAbstractSocket::IPv4Protocol))
                o.error = QStringLiteral("--bind needs an IPv4 address, not '%1'").arg(o.bindAddress);
        } else if (a == QLatin1String("--type")) {
            o.searchType = value();
            if (o.error.isEmpty() && o.searchType != QLatin1String("00") && o.searchType != QLatin1String("11") &&
                o.searchType != QLatin1String("12"))
                o.error = QStringLiteral("--type is 00, 11 or 12, not '%1'").arg(o.searchType);
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--svg")) {
            o.svgFile = value();
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.error = QStringLiteral("usage");
        } else if (!a.startsWith(QLatin1Char('-')) && o.command.isEmpty()) {
            o.command = a;
        } else {
            o.error = QStringLiteral("unknown argument '%1'").arg(a);
        }
    }
    if (o.error.isEmpty() && o.command != QLatin1String("search") && o.command != QLatin1String("topology"))
        o.error = o.command.isEmpty() ? QStringLiteral("no command given")
                                      : QStringLiteral("unknown command '%1'").arg(o.command);
    if (o.error.isEmpty() && !o.svgFile.isEmpty() && o.command != QLatin1String("topology"))
        o.error = QStringLiteral("--svg belongs to the topology command");
    if (o.error.isEmpty())
        o.home = QDir(o.home).absolutePath();
    return o;
}

namespace {
void say(const char *kind, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
}
} // namespace

void StderrMessages::plain(const QString &text) { say("message", text); }
void StderrMessages::information(const QString &text) { say("information", text); }
bool StderrMessages::confirm(const QString &text)
{
    say("confirm (yes)", text);
    return true;
}
void StderrMessages::standardInformation(const QString &text) { say("information", text); }
void StderrMessages::standardError(const QString &text) { say("error", text); }
bool StderrMessages::standardConfirmation(const QString &text)
{
    say("confirm (yes)", text);
    return true;
}
bool StderrMessages::warningOkCancel(const QString &, const QString &text)
{
    say("warning (ok)", text);
    return true;
}
std::optional<QString> StderrMessages::inputText(const QString &, const QString &prompt, const QString &)
{
    say("input (cancelled)", prompt);
    return std::nullopt;
}

Session::Session(const Options &o) : options(o)
{
    console.home = AppHome(o.home);
    console.messages = &messages;
    console.clock = &clock;
    console.bindAddress = o.bindAddress;
    registry = std::make_unique<DeviceRegistry>(diagram, tree, catalog, messages, alarms, console.home, clock);
    ReplyDispatcher::Services s;
    s.localAddress = [this] { return LocalAddressFor(console.bindAddress); };
    s.localNetmask = [this] { return LocalNetmaskFor(console.bindAddress); };
    Settings settings(console.home, &clock);
    s.markers = settings.ReadSwitchModelMarkers();
    dispatcher = std::make_unique<ReplyDispatcher>(console, *registry, alarms, catalog, endpoint, s);
    endpoint.setReceiver([this](const QByteArray &d) { dispatcher->UDPUDPRead(d); });
}

void Session::Search()
{
    Settings settings(console.home, &clock);
    console.searchType = options.searchType.isEmpty() ? settings.ReadSearchType() : options.searchType;
    const QString address =
        console.bindAddress.isEmpty() ? AdapterAddressForMac(settings.ReadAdapterMac()) : console.bindAddress;
    endpoint.OpenEndpoint(address);
    const QStringList manual = LoadManualList(console.home.sysFile(QStringLiteral("IpList.dt")));
    RunHeadlessSearch(console, *registry, endpoint, manual);
}

namespace {

QString keyOfNode(const QStandardItem *node)
{
    return node->rowCount() >= 2 ? QStringLiteral("MAC") + MacDigits(node->child(1)->text()) : QString();
}

} // namespace

QByteArray JsonString(const QString &text)
{
    QByteArray out("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

QByteArray Session::DevicesJson() const
{
    QByteArray out("[");
    const QStandardItem *root = registry->rootNode();
    for (int i = 0; i < root->rowCount(); ++i) {
        const QString key = keyOfNode(root->child(i));
        const TMyShape *shape = registry->FindDevice(key);
        if (!shape)
            continue;
        if (out.size() > 1)
            out += ',';
        out += "\n  {\"key\": " + JsonString(key) + ", \"name\": " + JsonString(shape->caption()) +
               ", \"label\": " + JsonString(shape->infoText()) + ", \"attrs\": {";
        const TUserData &data = shape->userData();
        for (int k = 0; k < data.count(); ++k) {
            if (k)
                out += ", ";
            out += JsonString(data.keyAt(k)) + ": " + JsonString(data.valueAt(k));
        }
        out += "}}";
    }
    out += root->rowCount() ? "\n]\n" : "]\n";
    return out;
}

QString Session::DevicesTable() const
{
    const QStandardItem *root = registry->rootNode();
    QStringList lines;
    lines << QStringLiteral("%1  %2  %3  %4  %5  %6")
                 .arg(QStringLiteral("MAC"), -17)
                 .arg(QStringLiteral("IP"), -15)
                 .arg(QStringLiteral("Type"), -4)
                 .arg(QStringLiteral("Rings"), -5)
                 .arg(QStringLiteral("Name"), -21)
                 .arg(QStringLiteral("Location"));
    for (int i = 0; i < root->rowCount(); ++i) {
        const QStandardItem *node = root->child(i);
        const TMyShape *shape = registry->FindDevice(keyOfNode(node));
        if (!shape)
            continue;
        const TUserData &d = shape->userData();
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6")
                     .arg(node->child(1)->text().mid(4), -17)
                     .arg(d.get(QStringLiteral("IP")), -15)
                     .arg(d.get(QStringLiteral("D_Type")), -4)
                     .arg(d.get(QStringLiteral("RingNum")), -5)
                     .arg(node->text(), -21)
                     .arg(d.get(QStringLiteral("Location")));
    }
    lines << root->text();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace rw::cli
