/*
 * Builds and tears down two network namespaces joined by a veth link by running the ip command,
 * and lets a thread step into either one. up() creates them step by step and calls down() on any
 * failure. down() kills the processes started by startInPlant() and deletes every lab namespace
 * still present. enter() moves only the calling thread with setns() and returns a Scope whose
 * destructor moves it back. Names carry the process id and a per-process counter, which
 * removeStaleLabs() parses to find labs whose process has died.
 */
#include "netlab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rwtest {

namespace {

// ip netns keeps its named namespaces as files here, so existence checks and setns() open these
// paths.
const QString kNetnsDir = QStringLiteral("/run/netns");
const QString kPrefix = QStringLiteral("rwlab-");

// Atomic, so labs built on different threads still get distinct numbers.
std::atomic<int> g_labCounter{0};

// True only when both paths stat and share device and inode, that is, name the same namespace; a
// missing path gives false.
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QString IpProgram()
{
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    // Falls back to the sbin folders, which a non-root PATH often lacks.
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return ip;
}

} // namespace

NetLab::NetLab() : NetLab(Config{}) {}

NetLab::NetLab(Config config) : m_config(std::move(config))
{
    // For pid 4242 the first lab is rwlab-4242-0-pc, -plant and -other, the shape
    // removeStaleLabs() matches.
    const int n = g_labCounter++;
    const QString base = QStringLiteral("%1%2-%3").arg(kPrefix).arg(::getpid()).arg(n);
    m_pc = base + QStringLiteral("-pc");
    m_plant = base + QStringLiteral("-plant");
    m_other = base + QStringLiteral("-other");
}

NetLab::~NetLab()
{
    down();
}

QString NetLab::unavailableReason()
{
    // The static initializer runs once per process; the probe namespace is deleted whether or not
    // it was made, and its stderr explains a failure.
    static const QString reason = [] {
        if (::geteuid() != 0)
            return QStringLiteral("network namespaces need root (CI runs as root)");
        if (IpProgram().isEmpty())
            return QStringLiteral("the ip command (iproute2) is not installed");
        const QString probe = QStringLiteral("%1%2-probe").arg(kPrefix).arg(::getpid());
        QProcess p;
        p.start(IpProgram(), {QStringLiteral("netns"), QStringLiteral("add"), probe});
        const bool made =
            p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        QProcess del;
        del.start(IpProgram(), {QStringLiteral("netns"), QStringLiteral("del"), probe});
        del.waitForFinished(10000);
        if (!made)
            return QStringLiteral("ip netns add failed: %1").arg(err);
        return QString();
    }();
    return reason;
}

// Output holds stdout and stderr together; a command still running at the time-out is killed and
// reaped, and only a normal exit with code 0 counts.
bool NetLab::ip(const QStringList &args, QString *output, int timeoutMs) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(IpProgram(), args);
    const bool finished = p.waitForFinished(timeoutMs);
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    if (!finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void NetLab::removeStaleLabs()
{
    // rwlab-<pid>-<n>-pc / -plant whose process is gone.
    static const QRegularExpression name(QStringLiteral("^rwlab-(\\d+)-\\d+-(pc|plant|other)$"));
    const QStringList entries = QDir(kNetnsDir).entryList(QDir::Files | QDir::System);
    for (const QString &e : entries) {
        const QRegularExpressionMatch m = name.match(e);
        if (!m.hasMatch())
            continue;
        const pid_t owner = pid_t(m.captured(1).toLongLong());
        // Skips this process and any pid still alive or not ours to signal (kill succeeds or fails
        // with other than ESRCH); only a pid that no longer exists has its namespaces deleted.
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        QProcess p;
        p.start(IpProgram(), {QStringLiteral("netns"), QStringLiteral("del"), e});
        p.waitForFinished(10000);
    }
}

bool NetLab::up()
{
    if (m_up)
        return true;
    m_error.clear();
    if (const QString why = unavailableReason(); !why.isEmpty()) {
        m_error = why;
        return false;
    }
    removeStaleLabs();

    const QString pcCidr = QStringLiteral("%1/%2").arg(m_config.pcAddress).arg(m_config.prefixLength);
    const QString plantCidr = QStringLiteral("%1/%2").arg(m_config.plantAddress).arg(m_config.prefixLength);
    // The veth pair is born inside the PC namespace and its peer is moved
    // straight into the plant namespace: no interface ever appears in the
    // host's namespace.
    std::vector<QStringList> steps{
        {"netns", "add", m_pc},
        {"netns", "add", m_plant},
        {"-n", m_pc, "link", "add", "pc0", "type", "veth", "peer", "name", "plant0", "netns", m_plant},
        {"-n", m_pc, "addr", "add", pcCidr, "dev", "pc0"},
        {"-n", m_plant, "addr", "add", plantCidr, "dev", "plant0"},
        {"-n", m_pc, "link", "set", "lo", "up"},
        {"-n", m_plant, "link", "set", "lo", "up"},
        {"-n", m_pc, "link", "set", "pc0", "up"},
        {"-n", m_plant, "link", "set", "plant0", "up"},
        {"-n", m_pc, "route", "add", "default", "dev", "pc0"},
        {"-n", m_plant, "route", "add", "default", "dev", "plant0"},
    };
    // Each net becomes a local route on lo in the plant, so the plant accepts traffic to every
    // address in it.
    for (const QString &net : m_config.plantLocalNets)
        steps.push_back({"-n", m_plant, "route", "add", "local", net, "dev", "lo"});

    // down() deletes only namespaces whose file exists, so a failure after the first step cleans
    // up just what was made.
    m_up = true; // from here on down() has something to remove
    for (const QStringList &step : steps) {
        QString out;
        if (!ip(step, &out)) {
            m_error = QStringLiteral("ip %1 failed: %2").arg(step.join(u' '), out.trimmed());
            down();
            return false;
        }
    }
    return true;
}

void NetLab::down()
{
    // Processes go first, whether or not the lab is up; a second call finds the list empty and
    // m_up false and does nothing more.
    for (std::unique_ptr<QProcess> &p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_processes.clear();
    if (!m_up)
        return;
    m_up = false;
    // The other namespace exists only after addOtherHost(); the exists check skips it otherwise.
    for (const QString &ns : {m_pc, m_plant, m_other})
        if (QFile::exists(kNetnsDir + u'/' + ns))
            ip({QStringLiteral("netns"), QStringLiteral("del"), ns});
}

NetLab::Scope::~Scope()
{
    // m_back stays -1 when entering failed, so nothing is restored.
    if (m_back >= 0) {
        // Going back cannot fail for a namespace we came from; if it did,
        // this thread must not go on in the lab believing it is home.
        if (::setns(m_back, CLONE_NEWNET) != 0)
            qFatal("NetLab: cannot return to the original network namespace");
        ::close(m_back);
    }
}

std::unique_ptr<NetLab::Scope> NetLab::enter(const QString &ns) const
{
    std::unique_ptr<Scope> scope(new Scope);
    if (!m_up) {
        scope->m_error = QStringLiteral("the lab is not up");
        return scope;
    }
    // setns() moves only the calling thread, so the thread's own namespace is opened first as the
    // way back.
    const int back = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(QFile::encodeName(kNetnsDir + u'/' + ns).constData(), O_RDONLY | O_CLOEXEC);
    // On failure both descriptors are closed and the Scope has ok() false and no way back to
    // restore.
    if (back < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        scope->m_error =
            QStringLiteral("cannot enter %1: %2").arg(ns, QString::fromLocal8Bit(strerror(errno)));
        if (back >= 0)
            ::close(back);
        if (target >= 0)
            ::close(target);
        return scope;
    }
    ::close(target);
    scope->m_back = back;
    scope->m_ok = true;
    return scope;
}

std::unique_ptr<NetLab::Scope> NetLab::enterPc() const
{
    return enter(m_pc);
}

std::unique_ptr<NetLab::Scope> NetLab::enterPlant() const
{
    return enter(m_plant);
}

bool NetLab::inPcNamespace() const
{
    // False whenever the lab is down, even if a namespace file of that name exists.
    return m_up && SameFile(QStringLiteral("/proc/thread-self/ns/net"), kNetnsDir + u'/' + m_pc);
}

bool NetLab::addDeviceAddresses(const std::vector<DeviceAddress> &devices)
{
    {
        // Only the interface that holds an address answers ARP for it.
        auto inPlant = enterPlant();
        QFile f(QStringLiteral("/proc/sys/net/ipv4/conf/all/arp_ignore"));
        if (!inPlant->ok() || !f.open(QIODevice::WriteOnly) || f.write("1\n") != 2) {
            m_error = QStringLiteral("cannot set arp_ignore in %1: %2")
                          .arg(m_plant, inPlant->error() + f.errorString());
            return false;
        }
    }
    QByteArray batch;
    for (size_t i = 0; i < devices.size(); ++i) {
        const QByteArray dev = "d" + QByteArray::number(qulonglong(i));
        batch += "link add link plant0 name " + dev + " address " + devices[i].mac.toLatin1() +
                 " type macvlan mode bridge\n";
        batch += "addr add " + devices[i].ip.toLatin1() + "/32 dev " + dev + "\n";
        batch += "link set " + dev + " up\n";
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // One ip process reads every command from standard input (-batch -), with a single one-minute
    // time-out for all of them.
    p.start(IpProgram(), {QStringLiteral("-n"), m_plant, QStringLiteral("-batch"), QStringLiteral("-")});
    p.write(batch);
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        m_error = QStringLiteral("ip -batch in %1 failed: %2")
                      .arg(m_plant, QString::fromLocal8Bit(p.readAll()).trimmed());
    return ok;
}

bool NetLab::addOtherHost(const QString &address, const QString &mac)
{
    if (!m_up)
        return false;
    const QString cidr = QStringLiteral("%1/%2").arg(address).arg(m_config.prefixLength);
    // Born in the plant namespace on plant0, then moved: nothing appears in
    // the host's namespace.
    std::vector<QStringList> steps;
    // The other namespace is created only on the first call; the flag is set before the steps run.
    if (!m_otherUp)
        steps.push_back({"netns", "add", m_other});
    steps.push_back({"-n", m_plant, "link", "add", "link", "plant0", "name", "other0", "address", mac, "type",
                     "macvlan", "mode", "bridge"});
    steps.push_back({"-n", m_plant, "link", "set", "other0", "netns", m_other});
    steps.push_back({"-n", m_other, "addr", "add", cidr, "dev", "other0"});
    steps.push_back({"-n", m_other, "link", "set", "lo", "up"});
    steps.push_back({"-n", m_other, "link", "set", "other0", "up"});
    m_otherUp = true;
    for (const QStringList &step : steps) {
        QString out;
        if (!ip(step, &out)) {
            m_error = QStringLiteral("ip %1 failed: %2").arg(step.join(u' '), out.trimmed());
            return false;
        }
    }
    return true;
}

QProcess *NetLab::startInPlant(const QString &program, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    // The child must not outlive a test that crashes or is killed.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p->start(IpProgram(),
             QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_plant, program} + args);
    // The returned pointer stays valid until down() clears the list.
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

bool NetLab::execIn(const QString &ns, const QStringList &command, QString *output, int timeoutMs) const
{
    // Same output, time-out and result rules as ip().
    return ip(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command, output, timeoutMs);
}

QString NetLab::simProgram()
{
    return QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-sim");
}

bool NetLab::waitForSimReady(QProcess *sim, int timeoutMs, QString *log)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    // Polls in 50 ms slices and stops early when the process exits; stdout is accumulated because
    // the ready line may arrive in pieces.
    while (!deadline.hasExpired()) {
        if (sim->state() == QProcess::NotRunning)
            break;
        sim->waitForReadyRead(50);
        out += sim->readAllStandardOutput();
        if (out.contains("ready ")) {
            if (log)
                *log = QString::fromLocal8Bit(sim->readAllStandardError());
            return true;
        }
    }
    // On failure the log also holds what stdout gave, for diagnosis.
    if (log)
        *log = QString::fromLocal8Bit(out + sim->readAllStandardError());
    return false;
}

} // namespace rwtest
