/*
 * Turns switch status reports into alarm rows, beeps and removed connector lines. EnqueueStatus
 * drops a report key already seen within kRepeatMs and queues the rest. takeStep takes the queue's
 * front and sends its address check to the probe thread. probeAnswered, run back on this object's
 * thread, calls processStatus and then finishItem, which starts the step timer for the next item.
 * m_busy and m_inHand tie an answer to the item it was asked for, and the notice timer reports
 * skipped reports once a second while there are any.
 */
#include "topology/link_monitor.h"

#include "common/console.h"
#include "common/thread_call.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/diagram_shapes.h"

#include <QThread>
#include <stdexcept>

namespace rw {

namespace {

// Address conflicts, lost ports and failed power inputs beep at kLowBeepHz; an unknown switch
// beeps at kNewDeviceBeepHz.
constexpr int kLowBeepHz = 500;
constexpr int kNewDeviceBeepHz = 2000;
constexpr int kBeepMs = 300;

// Where each model's fields sit in the status text. For example, TenPort has firstStatus 2, so
// port n is character n+1. EightPort has ringOffset 1, so a ring field of 3 marks port 4.
struct Layout
{
    int ports;
    int firstStatus;   // status character (1-based) of port 1
    int ringOffset;    // port n is a ring port when n - ringOffset equals a ring port field
    int powerStatus;   // status character of power input 1 (input 2 follows)
};

Layout LayoutOf(PortLayout layout)
{
    switch (layout) {
    case PortLayout::EightPort:
        return {8, 1, 1, 12};
    case PortLayout::TwentyEightPort:
        return {28, 1, 1, 29};
    case PortLayout::TenPort:
    // Any layout not named above is read as the ten-port one.
    default:
        return {10, 2, 0, 12};
    }
}

// The status character at 1-based position pos, or 0 when the text is too short.
QChar StatusAt(const QString &status, int pos)
{
    // A position of 0 or past the end gives a null character, which matches neither '0' nor '1',
    // so callers skip that port or input.
    return pos >= 1 && pos <= status.size() ? status.at(pos - 1) : QChar();
}

} // namespace

LinkMonitor::LinkMonitor(DiagramDocument &diagram, const DeviceRegistry &registry, const MessageCatalog &catalog,
                         Console &console, Services services, SwitchModelMarkers markers, QObject *parent)
    : QObject(parent), m_diagram(diagram), m_registry(registry), m_catalog(catalog), m_console(console),
      m_services(std::move(services)), m_markers(std::move(markers))
{
    // Single-shot, so each step is started on purpose: by EnqueueStatus when nothing is in hand,
    // or by finishItem.
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, &LinkMonitor::takeStep);
    // Repeats every second until reportSkipped finds nothing skipped and stops it.
    m_notice.setInterval(1000);
    connect(&m_notice, &QTimer::timeout, this, &LinkMonitor::reportSkipped);

    // The thread exists only when prepareArp is given here; without it, takeStep answers "No"
    // itself.
    if (m_services.prepareArp) {
        m_probeThread = new QThread(this);
        m_probeThread->setObjectName(QStringLiteral("LinkMonitorProbe"));
        // Created without a parent so it can move threads; it is deleted through deleteLater when
        // the thread finishes.
        m_prober = new QObject;
        m_prober->moveToThread(m_probeThread);
        connect(m_probeThread, &QThread::finished, m_prober, &QObject::deleteLater);
        m_probeThread->start();
    }
}

LinkMonitor::~LinkMonitor()
{
    // The probe in hand finishes (a second at most); its answer is dropped
    // with this object's pending events.
    if (m_probeThread) {
        m_probeThread->quit();
        m_probeThread->wait();
    }
}

bool LinkMonitor::EnqueueStatus(const SwitchStatusRecord &record)
{
    const QString reportKey = record.reportKey();
    const auto seen = m_history.constFind(reportKey);
    // qAbs makes an earlier time count too. With a stored time of 0 ms, a report at 1500 ms is a
    // repeat and one at 2001 ms is new.
    if (seen != m_history.cend() && qAbs(seen->msecsTo(record.receivedAt)) <= kRepeatMs) {
        ++m_repeats;
        return true;
    }
    // Remembered before the storm handling, so a coalesced or dropped report still makes later
    // copies count as repeats.
    rememberReport(reportKey, record.receivedAt);

    // A storm: one queued report per switch, the newest.
    if (int(m_queue.size()) >= kCoalesceFrom) {
        // The queued item keeps its place and id and takes the newer record; the older record
        // counts as skipped.
        const auto queued = m_queuedOf.constFind(record.key);
        if (queued != m_queuedOf.cend()) {
            for (WorkItem &item : m_queue)
                if (item.id == *queued) {
                    item.record = record;
                    item.reportKey = reportKey;
                    break;
                }
            ++m_skipped;
            ++m_skippedTotal;
            if (!m_notice.isActive())
                m_notice.start();
            return false;
        }
        if (int(m_queue.size()) >= kMaxQueued) {
            // Spoofed switches without end: the oldest waiting report goes.
            const WorkItem &oldest = m_queue.front();
            // The map entry is removed only while it still points at this item.
            if (m_queuedOf.value(oldest.record.key) == oldest.id)
                m_queuedOf.remove(oldest.record.key);
            m_queue.pop_front();
            ++m_skipped;
            ++m_skippedTotal;
            if (!m_notice.isActive())
                m_notice.start();
        }
    }
    // Ids start at 1, so an m_inHand of 0 means nothing is in hand.
    const quint64 id = ++m_nextId;
    m_queue.push_back({id, reportKey, record});
    m_queuedOf.insert(record.key, id);
    // While an item is in hand, finishItem starts the next step instead.
    if (!m_busy && !m_step.isActive())
        m_step.start(0);
    return false;
}

void LinkMonitor::rememberReport(const QString &reportKey, const QDateTime &at)
{
    // A linear scan over at most kHistory keys. Moving the key to the back makes eviction go by
    // last receipt, oldest first.
    if (m_history.contains(reportKey)) {
        for (auto it = m_historyOrder.begin(); it != m_historyOrder.end(); ++it)
            if (*it == reportKey) {
                m_historyOrder.erase(it);
                break;
            }
    }
    m_history.insert(reportKey, at);
    m_historyOrder.push_back(reportKey);
    while (int(m_historyOrder.size()) > kHistory) {
        m_history.remove(m_historyOrder.front());
        m_historyOrder.pop_front();
    }
}

void LinkMonitor::takeStep()
{
    if (m_busy || m_queue.empty())
        return;
    const WorkItem &item = m_queue.front();
    m_busy = true;
    m_inHand = item.id;
    // Without a check, the item is handled at once, inside this call.
    if (!m_services.prepareArp || !m_prober) {
        probeAnswered(item.id, QStringLiteral("No"));
        return;
    }
    std::function<QString()> job = m_services.prepareArp(item.record.address);
    if (!job) {
        probeAnswered(item.id, QStringLiteral("No"));
        return;
    }
    const quint64 id = item.id;
    // Only the id is captured. The overflow branch of EnqueueStatus may pop the front while the
    // check runs, and probeAnswered detects that. A job that throws counts as "No".
    PostCall(m_prober, [this, id, job = std::move(job)] {
        QString owner;
        try {
            owner = job();
        } catch (...) {
            owner = QStringLiteral("No");
        }
        PostCall(this, [this, id, owner] { probeAnswered(id, owner); });
    });
}

void LinkMonitor::probeAnswered(quint64 id, const QString &owner)
{
    // Answers for an item no longer in hand are ignored.
    if (!m_busy || id != m_inHand)
        return;
    // The in-hand item was evicted while its check ran; finishItem only clears the busy state.
    if (m_queue.empty() || m_queue.front().id != id) {
        finishItem();
        return;
    }
    // A copy: handling may add rows whose hooks come back here.
    const SwitchStatusRecord record = m_queue.front().record;
    try {
        processStatus(record, owner);
    } catch (...) {
        // A malformed field ends the handling of this report only.
    }
    finishItem();
}

void LinkMonitor::finishItem()
{
    // Pops only the in-hand item. An evicted item still counts in m_handled and still signals
    // reportHandled.
    if (!m_queue.empty() && m_queue.front().id == m_inHand) {
        const WorkItem &done = m_queue.front();
        if (m_queuedOf.value(done.record.key) == done.id)
            m_queuedOf.remove(done.record.key);
        m_queue.pop_front();
    }
    m_busy = false;
    m_inHand = 0;
    ++m_handled;
    Q_EMIT reportHandled();
    // The next report waits kStepMs after this one.
    if (!m_queue.empty())
        m_step.start(kStepMs);
}

void LinkMonitor::addRow(const SwitchStatusRecord &r, AlarmType code, const QString &type,
                         const QString &description)
{
    if (m_services.addRow)
        m_services.addRow(Row{r.address, code, type, r.address, description, r.receivedAt, r.sender});
}

void LinkMonitor::beep(int frequency)
{
    if (m_services.beep)
        m_services.beep->beep(frequency, kBeepMs);
}

void LinkMonitor::scroll()
{
    if (m_services.scrollAlarms)
        m_services.scrollAlarms();
}

void LinkMonitor::processStatus(const SwitchStatusRecord &r, const QString &ownerAnswer)
{
    // Another machine answers for the switch's address.
    const QString owner = ownerAnswer.trimmed();
    // An empty answer, "No", or the switch's own key (compared without case) means no conflict.
    if (!owner.isEmpty() && owner != QLatin1String("No") && owner.compare(r.key, Qt::CaseInsensitive) != 0) {
        addRow(r, AlarmType::AddressConflict, m_catalog.LangTxt(248), m_catalog.LangTxt(247));
        scroll();
        beep(kLowBeepHz);
    }

    // An unknown switch gets only the new-device row; its ports and power are not read.
    if (!m_registry.FindDevice(r.key)) {
        addRow(r, AlarmType::NewDevice, m_catalog.LangTxt(205), m_catalog.LangTxt(206));
        scroll();
        beep(kNewDeviceBeepHz);
        return;
    }

    const Layout layout = LayoutOf(PortLayoutOf(r.model, m_markers));
    bool ok1 = false, ok2 = false;
    const int ring1 = r.firstRingPort.trimmed().toInt(&ok1);
    const int ring2 = r.secondRingPort.trimmed().toInt(&ok2);
    // Thrown to probeAnswered, which drops the rest of this report. Any conflict row is already
    // added.
    if (!ok1 || !ok2)
        throw std::invalid_argument("ring port field is no number");
    // For example, TenPort with ring fields 3 and 5: port 3 reads character 4, and a '1' there
    // adds a ring row ending in " Link".
    for (int n = 1; n <= layout.ports; ++n) {
        const QChar c = StatusAt(r.portStatus, n - 1 + layout.firstStatus);
        if (c == QLatin1Char('0') || c == QLatin1Char('1')) {
            const bool ring = n - layout.ringOffset == ring1 || n - layout.ringOffset == ring2;
            const QString type = m_catalog.LangTxt(ring ? 180 : 186);
            QString description = m_catalog.LangTxt(ring ? 32 : 33) + QString::number(n);
            if (c == QLatin1Char('1')) {
                description += QStringLiteral(" Link");
            } else {
                description += m_catalog.LangTxt(189);
                beep(kLowBeepHz);
                // A port reported down loses its drawn connector lines.
                RemovePortLines(r.key, n);
            }
            addRow(r, ring ? AlarmType::RingPort : AlarmType::Port, type, description);
        }
        // The list scrolls after every fourth port.
        if (n % 4 == 0)
            scroll();
    }

    // Two power inputs follow each other; for TenPort they are characters 12 and 13. Any other
    // character means no row.
    for (int input = 0; input < 2; ++input) {
        const QChar c = StatusAt(r.portStatus, layout.powerStatus + input);
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            continue;
        const bool failed = c == QLatin1Char('0');
        const int text = input == 0 ? (failed ? 190 : 352) : (failed ? 191 : 353);
        addRow(r, AlarmType::Power, m_catalog.LangTxt(179), m_catalog.LangTxt(text));
        if (failed)
            beep(kLowBeepHz);
    }
}

// Lines are gathered first and removed afterwards, so removal cannot shift the scan's indexes.
// Keys compare with case, and ports compare as decimal text, so 3 matches "3" but not "03".
void LinkMonitor::RemovePortLines(const QString &key, int port)
{
    const QString number = QString::number(port);
    QList<TMyShape *> lines;
    for (int i = 0; i < m_diagram.shapeCount(); ++i) {
        TMyShape *s = m_diagram.shapeAt(i);
        if (!s->isLinkLine())
            continue;
        const TUserData &d = s->userData();
        if (d.get(QStringLiteral("D_TYPE")) != QLatin1String("LINE"))
            continue;
        const QString portA = d.get(QStringLiteral("PORTA"));
        const QString portB = d.get(QStringLiteral("PORTB"));
        if ((d.get(QStringLiteral("MACA")) == key && !portA.isEmpty() && portA == number) ||
            (d.get(QStringLiteral("MACB")) == key && !portB.isEmpty() && portB == number))
            lines << s;
    }
    for (TMyShape *s : std::as_const(lines)) {
        const TUserData &d = s->userData();
        // The values are read before removal, for the signal. Its first argument is the shape's
        // name.
        const QString name = s->name(), maca = d.get(QStringLiteral("MACA")), porta = d.get(QStringLiteral("PORTA")),
                      macb = d.get(QStringLiteral("MACB")), portb = d.get(QStringLiteral("PORTB"));
        s->setLocked(false);
        m_diagram.removeShape(s);
        Q_EMIT lineRemoved(name, maca, porta, macb, portb);
    }
}

void LinkMonitor::reportSkipped()
{
    // The notice timer runs only while skips keep coming.
    if (m_skipped == 0) {
        m_notice.stop();
        return;
    }
    const bool english = m_console.langId == 1;
    const QString type = english ? QStringLiteral("Status reports skipped") : QStringLiteral("状态报告被跳过");
    const QString text =
        english ? QStringLiteral("%1 switch status reports skipped in a backlog of %2; the newest of each switch is "
                                 "kept")
                      .arg(m_skipped)
                      .arg(m_queue.size())
                : QStringLiteral("积压 %2 条，跳过 %1 条交换机状态报告；每台交换机保留最新一条")
                      .arg(m_skipped)
                      .arg(m_queue.size());
    // Reset after the text is built, so the next notice counts from here.
    m_skipped = 0;
    if (m_services.addRow)
        m_services.addRow(Row{QString(), AlarmType::Notice, type, QStringLiteral("LinkMonitor"), text,
                              m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime()});
    if (m_services.logLine)
        m_services.logLine(type + QStringLiteral(": ") + text);
}

} // namespace rw
