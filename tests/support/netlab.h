#pragma once

// A private LAN for tests and benchmarks: two network namespaces, "PC" and
// "plant", joined by a veth pair, each with a default route over it so the
// limited broadcast 255.255.255.255 works. Nothing of it touches the host's
// network: the veth pair is created inside the namespaces, and the
// namespaces (with everything in them) are deleted by the destructor.
//
//   rwtest::NetLab lab;
//   RW_NETLAB_UP(lab);                       // skips without root / ip netns
//   QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(), {...});
//   {
//       auto inPc = lab.enterPc();           // this thread is in the PC namespace
//       ... create the endpoint (its reader thread and socket stay there) ...
//   }
//
// The names carry the process id and a counter, so parallel tests do not
// collide; a lab left behind by a crashed run (its process is gone) is
// removed by the next up().

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace rwtest {

class NetLab
{
public:
    struct Config
    {
        QString pcAddress = QStringLiteral("10.77.0.1");
        QString plantAddress = QStringLiteral("10.77.0.2");
        int prefixLength = 24;
        // Networks the plant namespace takes as its own (a local route on
        // lo): unicast to any address in them reaches the simulator, but ARP
        // for them is answered with the plant's one MAC, which a console
        // reads as an address conflict. addDeviceAddresses() is the faithful
        // alternative.
        QStringList plantLocalNets;
    };

    struct DeviceAddress
    {
        QString mac; // "02:52:57:00:00:01"
        QString ip;  // "192.168.1.1"
    };

    NetLab();
    explicit NetLab(Config config);
    ~NetLab(); // down()
    NetLab(const NetLab &) = delete;
    NetLab &operator=(const NetLab &) = delete;

    // Empty when this machine can host a lab; otherwise why not (not root,
    // no ip command, network namespaces not permitted). Probed once.
    static QString unavailableReason();

    // Builds the lab. On failure everything made so far is removed again
    // and error() says what failed.
    bool up();
    // Kills the programs started in the lab, then deletes both namespaces.
    // Safe to call twice.
    void down();
    bool isUp() const { return m_up; }
    QString error() const { return m_error; }

    const QString &pcNamespace() const { return m_pc; }
    const QString &plantNamespace() const { return m_plant; }
    const QString &pcAddress() const { return m_config.pcAddress; }
    const QString &plantAddress() const { return m_config.plantAddress; }

    // While alive, the calling thread is in a namespace of the lab. Sockets
    // and threads created meanwhile stay in it for their whole life.
    class Scope
    {
    public:
        ~Scope();
        bool ok() const { return m_ok; }
        QString error() const { return m_error; }

    private:
        friend class NetLab;
        Scope() = default;
        int m_back = -1;
        bool m_ok = false;
        QString m_error;
    };
    [[nodiscard]] std::unique_ptr<Scope> enterPc() const;
    [[nodiscard]] std::unique_ptr<Scope> enterPlant() const;

    // True when the calling thread runs in the lab's PC namespace: the check
    // to make before anything binds to a lab address or broadcasts.
    bool inPcNamespace() const;

    // Gives every device an interface of its own in the plant namespace (a
    // macvlan on plant0 with the device's MAC and address), so unicast to a
    // device reaches the simulator and ARP for its address is answered with
    // its own MAC, as on site. The plant's other interfaces stop answering
    // ARP for addresses that are not theirs. Meant for tens of devices.
    bool addDeviceAddresses(const std::vector<DeviceAddress> &devices);

    // A third machine on the lab's LAN: a namespace of its own (the "other"
    // namespace) with a macvlan on the plant's side of the link, holding
    // address/prefix with the given MAC. It answers ARP for the address as
    // another PC would. Deleted with the lab.
    bool addOtherHost(const QString &address, const QString &mac);
    const QString &otherNamespace() const { return m_other; }

    // Starts program in the plant namespace (ip netns exec). The lab owns
    // the process and kills it in down(); it also dies with this process.
    QProcess *startInPlant(const QString &program, const QStringList &args);

    // Runs the ip command with these arguments and waits for it
    // ({"-n", lab.pcNamespace(), "neigh", "show"}).
    bool ip(const QStringList &args, QString *output = nullptr, int timeoutMs = 10000) const;

    // Runs a command inside one of the namespaces and waits for it.
    bool execIn(const QString &ns, const QStringList &command, QString *output = nullptr,
                int timeoutMs = 10000) const;

    // The build's simulator program.
    static QString simProgram();

    // Reads the simulator's "ready ..." line (up to timeoutMs); false when it
    // exited or did not start serving. Standard error is kept in `log`.
    static bool waitForSimReady(QProcess *sim, int timeoutMs = 10000, QString *log = nullptr);

private:
    std::unique_ptr<Scope> enter(const QString &ns) const;
    static void removeStaleLabs();

    Config m_config;
    QString m_pc;
    QString m_plant;
    QString m_other;
    bool m_otherUp = false;
    bool m_up = false;
    QString m_error;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace rwtest

// In a GoogleTest body: skips the test when no lab can be built here, fails
// it when building the lab fails.
#define RW_NETLAB_UP(lab)                                                                                    \
    do {                                                                                                     \
        if (const QString rwWhy = ::rwtest::NetLab::unavailableReason(); !rwWhy.isEmpty())                   \
            GTEST_SKIP() << "namespace lab unavailable: " << rwWhy.toStdString();                            \
        ASSERT_TRUE((lab).up()) << (lab).error().toStdString();                                              \
    } while (0)
