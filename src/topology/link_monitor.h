#pragma once

// The link monitor: switch status reports become alarm rows, beeps and
// removed connector lines. Reports are de-duplicated (the same state within
// 2 s is one report), queued, and handled one at a time on the GUI thread,
// 80 ms apart, in arrival order. The address check (who answers ARP for the
// switch's address) runs on a thread of its own so that an address nobody
// answers never stalls the window.
//
// Bounded: the history remembers 100 report keys; the work queue keeps up
// with a storm by holding the newest report per switch once it passes
// kCoalesceFrom items, and never more than kMaxQueued; what it skipped is
// counted and said in one row a second.

#include "alarms/alarm_type.h"
#include "common/services.h"
#include "common/switch_model_markers.h"
#include "protocol/switch_text.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class QThread;

namespace rw {

class DeviceRegistry;
class DiagramDocument;
class MessageCatalog;
struct Console;

class LinkMonitor : public QObject, public StatusQueue
{
    Q_OBJECT
public:
    static constexpr int kHistory = 100;       // report keys remembered
    static constexpr int kRepeatMs = 2000;     // same key within this: a repeat
    static constexpr int kStepMs = 80;         // between two reports handled
    static constexpr int kCoalesceFrom = 200;  // from here on one queued report per switch
    static constexpr int kMaxQueued = 2000;    // never more queued than this

    struct Row
    {
        QString address; // the switch's address (the row's device); empty for the monitor's own notices
        AlarmType code;
        QString type;
        QString device;
        QString description;
        QDateTime at;
        quint32 sender = 0; // the source of the report's datagram: whose budget the row spends
    };

    struct Services
    {
        // Adds one alarm row (the console formats its time and keeps the
        // list's bound). Required.
        std::function<void(const Row &)> addRow;
        // Runs on the GUI thread for each report and returns the address
        // check to run on the monitor's probe thread: "No" when nobody else
        // answers, else the owner's "MAC..." text. Null: no check.
        std::function<std::function<QString()>(const QString &address)> prepareArp;
        BeepService *beep = nullptr;
        // Scrolls the alarm list to its end (the window's); may be null.
        std::function<void()> scrollAlarms;
        // Where the skipped-reports notices go besides the list; may be null.
        std::function<void(const QString &)> logLine;
    };

    LinkMonitor(DiagramDocument &diagram, const DeviceRegistry &registry, const MessageCatalog &catalog,
                Console &console, Services services, SwitchModelMarkers markers = {}, QObject *parent = nullptr);
    ~LinkMonitor() override;

    // StatusQueue: true when dropped as a repeat of the same state.
    bool EnqueueStatus(const SwitchStatusRecord &record) override;

    // Deletes the connector lines attached to the switch's port n.
    void RemovePortLines(const QString &key, int port);

    void setMarkers(const SwitchModelMarkers &markers) { m_markers = markers; }
    void setBeep(BeepService *beep) { m_services.beep = beep; }
    // Tests script the address check; the probe thread must exist (a
    // prepareArp was given at construction).
    void setPrepareArp(std::function<std::function<QString()>(const QString &)> prepare)
    {
        m_services.prepareArp = std::move(prepare);
    }
    void setScrollAlarms(std::function<void()> scroll) { m_services.scrollAlarms = std::move(scroll); }

    // Nothing queued and nothing in hand.
    bool idle() const { return m_queue.empty() && !m_busy; }
    int queued() const { return int(m_queue.size()); }
    quint64 handled() const { return m_handled; }
    quint64 repeats() const { return m_repeats; }
    quint64 skipped() const { return m_skippedTotal; }

    // Writes the notice of the reports skipped since the last one (the
    // timer does it once a second while there are any).
    void reportSkipped();

Q_SIGNALS:
    // A connector line was taken off the diagram.
    void lineRemoved(const QString &key, const QString &maca, const QString &porta, const QString &macb,
                     const QString &portb);
    // A report was handled (its rows added).
    void reportHandled();

private:
    struct WorkItem
    {
        quint64 id;
        QString reportKey;
        SwitchStatusRecord record;
    };

    void takeStep();
    void probeAnswered(quint64 id, const QString &owner);
    void processStatus(const SwitchStatusRecord &r, const QString &owner);
    void addRow(const SwitchStatusRecord &r, AlarmType code, const QString &type, const QString &description);
    void beep(int frequency);
    void scroll();
    void finishItem();
    void rememberReport(const QString &reportKey, const QDateTime &at);

    DiagramDocument &m_diagram;
    const DeviceRegistry &m_registry;
    const MessageCatalog &m_catalog;
    Console &m_console;
    Services m_services;
    SwitchModelMarkers m_markers;

    // History: report key -> time of receipt, oldest first.
    QHash<QString, QDateTime> m_history;
    std::deque<QString> m_historyOrder;

    std::deque<WorkItem> m_queue;
    QHash<QString, quint64> m_queuedOf; // switch key -> id of its queued item
    quint64 m_nextId = 0;
    bool m_busy = false;          // an item is in hand (its address check runs)
    quint64 m_inHand = 0;
    QTimer m_step;
    QTimer m_notice;
    QThread *m_probeThread = nullptr;
    QObject *m_prober = nullptr; // lives on the probe thread

    quint64 m_handled = 0;
    quint64 m_repeats = 0;
    quint64 m_skipped = 0; // since the last notice
    quint64 m_skippedTotal = 0;
};

} // namespace rw
