#pragma once

// The alarm journal: a file in the app home's sys/ folder holding a copy of
// every alarm row that is not saved yet, so that neither the end of the
// program nor a crash loses one. Until now the alarm list was the only
// store until the daily save, so a kill lost up to a day of alarms.
//
// One line per row, JSON, with its seq:
//   {"seq":7,"at":1797148800000,"type":6,"form":0,"MsgType":"...","Device":"...","MsgDescription":"..."}
// Rows are written at the end of the event-loop turn that added them (the
// kernel keeps them through a kill) and made durable with fdatasync at most
// once a second, on a thread of the journal's own: a group commit that never
// holds up the window. After every successful save the file is cut to the
// rows not saved yet (replaced whole, so a crash leaves the old or the new
// one). A line cut short by a crash is ignored when the file is read again.
//
// A lock file beside it keeps a second process off the same journal.

#include "alarms/alarm_list.h"
#include "common/app_home.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <memory>
#include <optional>

namespace rw {

class JournalSyncer;

// The journals of the window and of the watcher (ringwatch-cli monitor
// --save): one each, so that both may run on one app home.
inline QString WindowAlarmJournal(const AppHome &home)
{
    return home.sysFile(QStringLiteral("AlarmJournal.dt"));
}
inline QString MonitorAlarmJournal(const AppHome &home)
{
    return home.sysFile(QStringLiteral("AlarmJournal-monitor.dt"));
}

class AlarmJournal : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSyncIntervalMs = 1000;
    // Written at once rather than at the end of the turn when this much waits.
    static constexpr qsizetype kPendingBytes = 256 * 1024;

    // maxRows: how many rows the file holds at most; rows of the type Notice
    // (one a second at most) are always taken.
    AlarmJournal(QString fileName, int maxRows, QObject *parent = nullptr);
    // Writes what waits and syncs it.
    ~AlarmJournal() override;

    // Takes the file: the complete lines an earlier run left are kept (the
    // first maxRows of them; the others are dropped and counted), a torn last
    // line is cut off, and the rows of `current` are added after them. False,
    // with the reason, when the file or its lock cannot be had.
    bool open(const QVector<TAlarmMessage> &current, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    const QString &fileName() const { return m_fileName; }
    int maxRows() const { return m_maxRows; }

    // The complete lines of earlier runs not saved yet, their number, and
    // the lines dropped at open for the bound.
    const QByteArray &carried() const { return m_carried; }
    int carriedRows() const { return m_carriedRows; }
    int droppedAtOpen() const { return m_droppedAtOpen; }
    // Rows the file holds now (carried ones included).
    int rows() const { return m_rows; }

    void append(const TAlarmMessage &row);
    // After a save: the file holds exactly these rows, after the carried
    // lines unless the save took those too. False, with the reason, when the
    // new file cannot be written (the old one stays).
    bool rewrite(const QVector<TAlarmMessage> &unsaved, bool keepCarried, QString *error = nullptr);
    // Writes what waits and syncs it now.
    void flush();

    // Rows not taken for the bound since the last call.
    quint64 takeRefused();

    // One row as its line (with the newline), and back. parseLine refuses
    // anything that is not a whole row with a valid time.
    static QByteArray line(const TAlarmMessage &row);
    static std::optional<TAlarmMessage> parseLine(QByteArrayView line);
    // The rows of complete lines; *bad counts the lines that are no row.
    static QVector<TAlarmMessage> parse(const QByteArray &lines, int *bad = nullptr);

Q_SIGNALS:
    // A write failed (a full disk): said once until a write succeeds again.
    void writeFailed(const QString &reason);

private:
    void writePending();
    bool writeAll(const QByteArray &bytes);
    bool openForAppend(QString *error);

    QString m_fileName;
    int m_maxRows;
    QLockFile m_lock;
    QFile m_file;
    QByteArray m_carried;
    int m_carriedRows = 0;
    int m_droppedAtOpen = 0;
    int m_rows = 0;
    QByteArray m_pending;
    QTimer m_writeSoon;
    quint64 m_refused = 0;
    bool m_failing = false;
    std::unique_ptr<JournalSyncer> m_syncer;
};

} // namespace rw
