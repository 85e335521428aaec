#pragma once

// The behaviour of every device of a plant, without sockets: a datagram in
// gives the datagrams the devices send back; a control line changes the
// plant (links, power, faults) and gives the reports that follow. The
// server (sim_server.h) owns the socket, the pacing and the control channels.

#include "sim/device_frames.h"
#include "sim/plant.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <vector>

namespace rw::sim {

// One datagram to send, after delayMs.
struct Outgoing
{
    QHostAddress host;
    quint16 port = 0;
    QByteArray bytes;
    int delayMs = 0;
};

struct DeviceState
{
    SimDevice factory; // as the plant file gave it; a factory reset returns to it
    SimDevice current;
    LiveState live;
    bool silent = false;    // neither answers nor reports
    quint8 failStatus = 0;  // status byte of acknowledgements; not 0: commands are refused
    QByteArray foreignMac;  // when set, acknowledgements carry this MAC
    int extraDelayMs = 0;   // added to every answer
    qint64 busyUntilMs = 0; // restarting: silent until then
    bool webService = true;
    quint8 alarmModes[2] = {0, 0};
    QByteArray ioLevels = QByteArray(10, '\0');
};

struct SimCounters
{
    quint64 received = 0; // datagrams that reached the plant
    quint64 ignored = 0;  // malformed, foreign or for nobody
    quint64 searches = 0; // search frames answered by at least one device
    quint64 commands = 0; // commands a device acted on
    quint64 answers = 0;  // datagrams handed to the server to send
};

class PlantSimulator
{
public:
    struct Settings
    {
        quint16 consolePort = 65534;  // where reports (and broadcast answers) go
        bool answerBroadcast = false; // answers to 255.255.255.255 instead of the sender
        int restartMs = 1000;         // how long a restarting device stays silent
        int answerDelayMs = 0;        // added to every answer of every device
    };

    PlantSimulator(const Plant &plant, Settings settings);

    // A datagram from `from`:`fromPort`, sent to `to` (the destination
    // address decides which devices a unicast search reaches; a null or
    // broadcast address reaches all). nowMs is a monotonic clock.
    std::vector<Outgoing> HandleDatagram(const QByteArray &data, const QHostAddress &from, quint16 fromPort,
                                         const QHostAddress &to, qint64 nowMs);

    struct ControlResult
    {
        QString reply; // one line: "ok ..." or "error: ..."
        std::vector<Outgoing> sends;
        bool quit = false;
    };
    ControlResult Control(const QString &line, qint64 nowMs);

    // Status reports of every switch that is not silent (periodic reports).
    std::vector<Outgoing> StatusReports(qint64 nowMs);

    // The index of the device named by a control argument: "#3" (position in
    // the plant), a MAC in any usual form or device key, an address, a name.
    // -1 when none.
    int FindDevice(const QString &who) const;

    int deviceCount() const { return int(m_devices.size()); }
    const DeviceState &device(int index) const { return m_devices.at(index); }
    // Neither silent nor restarting: the device answers.
    bool isAvailable(int index, qint64 nowMs) const { return available(m_devices.at(index), nowMs); }
    const SimCounters &counters() const { return m_counters; }
    int dropPercent() const { return m_dropPercent; }
    // The plant as it stands now (addresses, names, monitoring addresses).
    Plant currentPlant() const;

private:
    std::vector<Outgoing> handleBinary(const QByteArray &data, const QHostAddress &from, quint16 fromPort,
                                       const QHostAddress &to, qint64 nowMs);
    std::vector<Outgoing> handleText(const QByteArray &data, const QHostAddress &from, quint16 fromPort,
                                     qint64 nowMs);
    bool available(const DeviceState &d, qint64 nowMs) const;
    Outgoing answer(const DeviceState &d, const QHostAddress &from, quint16 fromPort, QByteArray bytes) const;
    Outgoing report(const DeviceState &d, QByteArray bytes) const;
    QByteArray ackMac(const DeviceState &d) const;
    void statusReport(int index, qint64 nowMs, std::vector<Outgoing> &out) const;
    void setLink(int index, int port, bool up, qint64 nowMs, std::vector<Outgoing> &out);
    int byMac(const QByteArray &mac) const;

    std::vector<DeviceState> m_devices;
    QHash<QByteArray, int> m_byMac;
    Settings m_settings;
    SimCounters m_counters;
    int m_dropPercent = 0;
};

} // namespace rw::sim
