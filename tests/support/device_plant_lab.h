#pragma once

// A small plant on the lab's own network, for the single-device commands:
// the PC is 10.77.0.1/24, each device holds its own address there (so ARP
// for it answers with its MAC) and the simulator answers for all of them.
//
//   rwtest::DevicePlantLab p;
//   RW_NETLAB_UP(p.lab);
//   ASSERT_EQ(p.start(home.path()), QString());
//   p.control("silent SW-B on");
//   p.show("SW-A")["ip"]
//
// Header-only: the tests that use it link the simulator library.

#include "sim/plant.h"
#include "support/netlab.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace rwtest {

// One control line to a simulator started with its standard input open;
// the reply's last line ("ok ..." or "error: ...").
inline QString SimControl(QProcess *sim, const QString &line)
{
    sim->write(line.toUtf8() + '\n');
    QByteArray got;
    for (int i = 0; i < 100; ++i) {
        if (!sim->canReadLine())
            sim->waitForReadyRead(100);
        while (sim->canReadLine()) {
            got = sim->readLine().trimmed();
            if (got.startsWith("ok") || got.startsWith("error:"))
                return QString::fromUtf8(got);
        }
    }
    return QStringLiteral("error: no reply");
}

struct DevicePlantLab
{
    // tab "13" switch, tab "10" switch, serial server; all on 10.77.0.0/24.
    static rw::sim::Plant plant()
    {
        using namespace rw::sim;
        Plant p;
        p.description = QStringLiteral("three devices on the PC's own network");
        const struct
        {
            const char *mac, *ip, *name;
            quint8 type, tab;
            const char *model;
        } rows[] = {
            {"02:52:57:00:01:01", "10.77.0.11", "SW-A", kSwitchType, 0x13, "RW-S1010"},
            {"02:52:57:00:01:02", "10.77.0.12", "SW-B", kSwitchType, 0x10, "RW-S1010"},
            {"02:52:57:00:01:03", "10.77.0.13", "NS-C", 0x12, 0x13, "RW-N2002"},
        };
        for (const auto &r : rows) {
            SimDevice d;
            d.mac = ParseMac(QString::fromLatin1(r.mac));
            d.type = r.type;
            d.tab = r.tab;
            d.ip = ParseAddress(QString::fromLatin1(r.ip));
            d.mask = ParseAddress(QStringLiteral("255.255.255.0"));
            d.gateway = ParseAddress(QStringLiteral("10.77.0.254"));
            d.name = QString::fromLatin1(r.name);
            d.location = QStringLiteral("L-1");
            d.model = QString::fromLatin1(r.model);
            d.version = QStringLiteral("V2.1.1");
            p.devices.push_back(d);
        }
        return p;
    }

    // Gives the devices their addresses and starts the simulator on the
    // plant (written into folder). Empty on success, else what failed.
    QString start(const QString &folder, const QStringList &simArgs = {})
    {
        const rw::sim::Plant p = plant();
        const QString file = QDir(folder).filePath(QStringLiteral("device_plant.json"));
        rw::sim::SavePlantFile(p, file);
        std::vector<NetLab::DeviceAddress> addresses;
        for (const rw::sim::SimDevice &d : p.devices)
            addresses.push_back({rw::sim::MacText(d.mac), rw::sim::AddressText(d.ip)});
        if (!lab.addDeviceAddresses(addresses))
            return lab.error();
        sim = lab.startInPlant(NetLab::simProgram(), QStringList{QStringLiteral("--plant"), file} + simArgs);
        QString log;
        if (!NetLab::waitForSimReady(sim, 10000, &log))
            return QStringLiteral("simulator: ") + log;
        return {};
    }

    // One control line; the reply's last line ("ok ..." or "error: ...").
    QString control(const QString &line) { return SimControl(sim, line); }

    // The device as the simulator holds it now.
    QJsonObject show(const QString &device)
    {
        const QString reply = control(QStringLiteral("show ") + device);
        return QJsonDocument::fromJson(reply.mid(reply.indexOf(QLatin1Char('{'))).toUtf8()).object();
    }

    NetLab lab;
    QProcess *sim = nullptr;
};

} // namespace rwtest
