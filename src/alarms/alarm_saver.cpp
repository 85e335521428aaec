/*
 * Runs alarm saves on a thread of their own. AlarmSaver owns a QThread and one AlarmSaveWorker
 * that is moved onto it, and run() queues each job to that worker. The worker merges journal rows
 * carried from earlier runs with the list rows and writes them either to the database or to the
 * day's text file. Progress and the outcome come back to the saver's own thread as queued calls,
 * and m_busy is cleared there just before finished is emitted, so at most one job runs at a time.
 * The worker opens its data module and store on its first database job and keeps them until the
 * thread ends.
 */
#include "alarms/alarm_saver.h"

#include "alarms/alarm_journal.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "common/errors.h"
#include "common/silent_messages.h"
#include "storage/untDM.h"

#include <QElapsedTimer>
#include <memory>

namespace rw {

// Puts the carried count into every "%d" of carriedText. Only when rows were dropped earlier, it
// appends droppedText with its "%d" set to droppedBefore, so 40 carried and 3 dropped give
// carriedText with 40 followed by droppedText with 3.
QString CarriedRowsText(const AlarmSaveJob &job, int rows)
{
    QString text = job.carriedText;
    text.replace(QLatin1String("%d"), QString::number(rows));
    if (job.droppedBefore > 0) {
        QString dropped = job.droppedText;
        text += dropped.replace(QLatin1String("%d"), QString::number(job.droppedBefore));
    }
    return text;
}

// Lives on the saver's thread, with the connection it opened there.
class AlarmSaveWorker : public QObject
{
public:
    explicit AlarmSaveWorker(AlarmSaver::Source source) : m_source(std::move(source)) {}

    // On the thread, as it ends: the connection goes where it was made.
    void closeConnection()
    {
        // The store goes before the data module because it holds a reference to it.
        m_store.reset();
        m_dm.reset();
    }

    AlarmSaveOutcome save(const AlarmSaveJob &job, const std::function<void(int, int)> &progress)
    {
        AlarmSaveOutcome out;
        QVector<TAlarmMessage> all;
        // Rows are written in this order: the carried journal rows, then one notice row stating
        // their count at job.now, then the list rows.
        if (!job.carried.isEmpty()) {
            const QVector<TAlarmMessage> carried = AlarmJournal::parse(job.carried, &out.badCarried);
            out.carried = int(carried.size());
            all.reserve(carried.size() + 1 + job.rows.size());
            all += carried;
            TAlarmMessage note;
            note.at = job.now;
            note.type = AlarmType::Notice;
            note.form = AlarmTimeForm::Console;
            note.MsgType = job.carriedType;
            note.Device = job.carriedDevice;
            note.MsgDescription = CarriedRowsText(job, out.carried);
            all.push_back(note);
            all += job.rows;
        } else {
            all = job.rows; // shared, not copied
        }
        const int total = int(all.size());
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        // Progress is throttled to one report per kProgressEveryMs (100 ms), so a fast save of
        // many rows does not flood the saver's thread with queued calls.
        const auto afterRow = [&](int i) {
            if (sinceProgress.elapsed() >= AlarmSaver::kProgressEveryMs) {
                sinceProgress.restart();
                progress(i + 1, total);
            }
        };
        try {
            if (job.toDatabase) {
                // The connection and store are made on the first database job, on this thread, and
                // reused afterwards. prepareTable runs once per worker, but runs again on a later
                // job if it threw.
                if (!m_dm) {
                    m_dm = std::make_unique<TfrmDM>(m_source.home, m_messages, m_source.database);
                    m_store = std::make_unique<AlarmStore>(*m_dm, m_source.consoleName);
                }
                if (!m_prepared) {
                    m_store->prepareTable();
                    m_prepared = true;
                }
                m_store->insert(all, afterRow);
            } else {
                AppendAlarmTextLog(job.textFile, job.titles, all, [&job](const TAlarmMessage &row) {
                    return AlarmRowTimeText(row, job.timeFormat, job.locale);
                });
            }
            // A successful save always ends with a full report, and the text-file path reports
            // nothing before it. out.rows counts list rows only, not carried rows or the notice
            // row.
            progress(total, total);
            out.rows = int(job.rows.size());
        } catch (const Error &e) {
            out.failure = e.message();
        } catch (const std::exception &e) {
            out.failure = QString::fromLocal8Bit(e.what());
        }
        // Any failure reports no rows written: both counts drop to zero, while badCarried is kept.
        if (!out.failure.isEmpty()) {
            out.carried = 0;
            out.rows = 0;
        }
        return out;
    }

private:
    AlarmSaver::Source m_source;
    SilentMessages m_messages;
    std::unique_ptr<TfrmDM> m_dm;
    std::unique_ptr<AlarmStore> m_store;
    bool m_prepared = false;
};

AlarmSaver::AlarmSaver(Source source, QObject *parent) : QObject(parent), m_source(std::move(source))
{
    m_thread.setObjectName(QStringLiteral("alarm-saver"));
    m_worker = new AlarmSaveWorker(m_source);
    m_worker->moveToThread(&m_thread);
    AlarmSaveWorker *worker = m_worker;
    // finished is emitted from the thread itself as it ends, so a direct connection runs
    // closeConnection there, where the connection was opened.
    connect(
        &m_thread, &QThread::finished, worker, [worker] { worker->closeConnection(); }, Qt::DirectConnection);
}

AlarmSaver::~AlarmSaver()
{
    // Quitting and waiting lets a running save finish and the connection close on its own thread
    // before the worker is deleted here.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

bool AlarmSaver::run(AlarmSaveJob job)
{
    // m_busy is only read and written on the saver's thread: it is set here and cleared by the
    // queued completion lambda.
    if (m_busy)
        return false;
    m_busy = true;
    if (!m_thread.isRunning())
        m_thread.start();
    AlarmSaveWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, job = std::move(job)]() mutable {
            // This runs on the worker thread, and each progress report is queued back so the
            // signal is emitted on the saver's thread.
            const AlarmSaveOutcome out = worker->save(job, [this](int done, int total) {
                QMetaObject::invokeMethod(
                    this, [this, done, total] { Q_EMIT progress(done, total); }, Qt::QueuedConnection);
            });
            // The rows are shared with the list: let go of them before the
            // list removes them, or it would have to copy them first.
            job = AlarmSaveJob();
            QMetaObject::invokeMethod(
                this,
                [this, out] {
                    m_busy = false;
                    Q_EMIT finished(out);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace rw
