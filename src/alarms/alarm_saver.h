#pragma once

// Writing alarm rows into the alarm log on a worker thread with a database
// connection of its own (Qt's connections belong to the thread that opened
// them): the window and the watcher go on while a save of 100 000 rows, or
// one waiting on a server that has gone away, takes its time.

#include "alarms/alarm_list.h"
#include "common/app_home.h"
#include "storage/store_driver.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace rw {

class AlarmSaveWorker;

// One save: the rows of earlier runs a journal kept (as its lines) and the
// rows of the list, into the database or the day's text file, in one go:
// all of them or none.
struct AlarmSaveJob
{
    bool toDatabase = true;
    QString textFile;   // the day's text file when not into the database
    QStringList titles; // its column titles, for a new file
    // How a row's time is written into a text file (as the list shows it).
    QString timeFormat;
    QLocale locale;
    QVector<TAlarmMessage> rows; // the list's rows, oldest first
    // Journal lines of earlier runs; when there are any, one more row says
    // how many rows they held: MsgType carriedType, Device carriedDevice,
    // MsgDescription carriedText with "%d" the number (and dropped its
    // second "%d" when rows were dropped for the journal's bound).
    QByteArray carried;
    int droppedBefore = 0;
    QString carriedType;
    QString carriedDevice;
    QString carriedText;
    QString droppedText;
    QDateTime now;
};

struct AlarmSaveOutcome
{
    QString failure;    // empty when saved
    int rows = 0;       // list rows written
    int carried = 0;    // rows of earlier runs written (the note row not counted)
    int badCarried = 0; // journal lines that were no row (left out)
};

// The notice row of a save that takes rows of earlier runs.
QString CarriedRowsText(const AlarmSaveJob &job, int rows);

class AlarmSaver : public QObject
{
    Q_OBJECT
public:
    // Where the rows go: the app home's database (or the server [Database]
    // names), with the console's name on every row.
    struct Source
    {
        AppHome home;
        DatabaseSettings database;
        QString consoleName;
    };
    static constexpr int kProgressEveryMs = 100;

    explicit AlarmSaver(Source source, QObject *parent = nullptr);
    // Waits for a save that runs (the database's own time-outs bound it).
    ~AlarmSaver() override;

    // Starts a save; false while one runs.
    bool run(AlarmSaveJob job);
    bool busy() const { return m_busy; }
    const Source &source() const { return m_source; }

Q_SIGNALS:
    void progress(int done, int total);
    void finished(const rw::AlarmSaveOutcome &outcome);

private:
    Source m_source;
    QThread m_thread;
    AlarmSaveWorker *m_worker = nullptr;
    bool m_busy = false;
};

} // namespace rw
