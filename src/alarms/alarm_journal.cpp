#include "alarms/alarm_journal.h"

#include "common/json_writer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <cmath>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

namespace rw {

namespace {

int duplicate(int fd)
{
#ifdef Q_OS_UNIX
    return fd < 0 ? -1 : ::dup(fd);
#else
    return fd < 0 ? -1 : ::_dup(fd);
#endif
}

void closeFd(int fd)
{
    if (fd < 0)
        return;
#ifdef Q_OS_UNIX
    ::close(fd);
#else
    ::_close(fd);
#endif
}

// Puts from in place of to in one step (a crash leaves one or the other).
bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    return MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
                       reinterpret_cast<const wchar_t *>(to.utf16()), MOVEFILE_REPLACE_EXISTING) != 0;
#endif
}

// The data of the file on the disk (its size too, not its times).
void syncData(int fd)
{
    if (fd < 0)
        return;
#if defined(Q_OS_LINUX)
    ::fdatasync(fd);
#elif defined(Q_OS_UNIX)
    ::fsync(fd);
#else
    ::_commit(fd);
#endif
}

// A rename is durable once its folder is synced.
void syncFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

constexpr int kMaxType = int(AlarmType::Notice);
constexpr int kMaxForm = int(AlarmTimeForm::Fixed);

} // namespace

// Syncs the journal at most once a second, a second at most after a write:
// one fdatasync covers every row written meanwhile, and the window never
// waits for the disk. It syncs a duplicate of the descriptor, so the file may
// be replaced (a cut) while it works.
class JournalSyncer : public QThread
{
public:
    ~JournalSyncer() override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_quit = true;
            m_wake.wakeAll();
        }
        wait();
        closeFd(m_fd);
    }

    void setFile(int fd)
    {
        QMutexLocker lock(&m_mutex);
        closeFd(m_fd);
        m_fd = duplicate(fd);
        if (!isRunning())
            start(QThread::LowPriority);
    }

    // folder: a file was renamed into it since the last sync.
    void markDirty(const QString &folder = QString())
    {
        QMutexLocker lock(&m_mutex);
        m_dirty = true;
        if (!folder.isEmpty())
            m_folder = folder;
        m_wake.wakeAll();
    }

    // At close: now, on the caller's thread.
    void syncNow()
    {
        QMutexLocker lock(&m_mutex);
        syncData(m_fd);
        syncFolder(std::exchange(m_folder, QString()));
        m_dirty = false;
    }

protected:
    void run() override
    {
        QElapsedTimer sinceSync;
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (!m_dirty && !m_quit)
                m_wake.wait(&m_mutex);
            if (m_quit)
                break; // the destructor's caller syncs what is left
            if (sinceSync.isValid() && sinceSync.elapsed() < AlarmJournal::kSyncIntervalMs) {
                m_wake.wait(&m_mutex, QDeadlineTimer(AlarmJournal::kSyncIntervalMs - sinceSync.elapsed()));
                continue;
            }
            m_dirty = false;
            const int fd = duplicate(m_fd);
            const QString folder = std::exchange(m_folder, QString());
            lock.unlock();
            syncData(fd);
            closeFd(fd);
            syncFolder(folder); // a cut's rename
            sinceSync.start();
            lock.relock();
        }
    }

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    int m_fd = -1;
    QString m_folder;
    bool m_dirty = false;
    bool m_quit = false;
};

AlarmJournal::AlarmJournal(QString fileName, int maxRows, QObject *parent)
    : QObject(parent), m_fileName(std::move(fileName)), m_maxRows(std::max(1, maxRows)),
      m_lock(m_fileName + QStringLiteral(".lock")), m_syncer(std::make_unique<JournalSyncer>())
{
    // A lock is stale only when its process is gone, never by age: a
    // console runs for months.
    m_lock.setStaleLockTime(0);
    m_writeSoon.setSingleShot(true);
    m_writeSoon.setInterval(0);
    connect(&m_writeSoon, &QTimer::timeout, this, &AlarmJournal::writePending);
}

AlarmJournal::~AlarmJournal()
{
    flush();
    m_syncer.reset();
    m_file.close();
}

QByteArray AlarmJournal::line(const TAlarmMessage &row)
{
    JsonWriter w;
    w.raw("{\"seq\":").number(qint64(row.seq)).raw(",\"at\":");
    if (row.at.isValid())
        w.number(row.at.toMSecsSinceEpoch());
    else
        w.raw("null");
    w.raw(",\"type\":").number(int(row.type)).raw(",\"form\":").number(int(row.form));
    w.raw(",\"MsgType\":").string(row.MsgType);
    w.raw(",\"Device\":").string(row.Device);
    w.raw(",\"MsgDescription\":").string(row.MsgDescription);
    w.raw("}\n");
    return w.take();
}

std::optional<TAlarmMessage> AlarmJournal::parseLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue seq = o.value(QLatin1String("seq")), at = o.value(QLatin1String("at")),
                     type = o.value(QLatin1String("type")), form = o.value(QLatin1String("form")),
                     msgType = o.value(QLatin1String("MsgType")), device = o.value(QLatin1String("Device")),
                     description = o.value(QLatin1String("MsgDescription"));
    if (!seq.isDouble() || !at.isDouble() || !type.isDouble() || !form.isDouble() || !msgType.isString() ||
        !device.isString() || !description.isString())
        return std::nullopt;
    const double ms = at.toDouble();
    if (!std::isfinite(ms) || ms < 0 || ms > 253402300799000.0) // up to 9999-12-31
        return std::nullopt;
    const int t = type.toInt(-1), f = form.toInt(-1);
    if (t < 0 || t > kMaxType || f < 0 || f > kMaxForm || seq.toDouble() < 0)
        return std::nullopt;
    TAlarmMessage row;
    row.seq = quint64(seq.toDouble());
    row.at = QDateTime::fromMSecsSinceEpoch(qint64(ms));
    row.type = AlarmType(t);
    row.form = AlarmTimeForm(f);
    row.MsgType = msgType.toString();
    row.Device = device.toString();
    row.MsgDescription = description.toString();
    return row;
}

QVector<TAlarmMessage> AlarmJournal::parse(const QByteArray &lines, int *bad)
{
    QVector<TAlarmMessage> rows;
    int refused = 0;
    qsizetype from = 0;
    while (from < lines.size()) {
        qsizetype end = lines.indexOf('\n', from);
        if (end < 0)
            end = lines.size(); // callers hand complete lines; a tail is one more line
        const QByteArrayView one(lines.constData() + from, end - from);
        from = end + 1;
        if (one.trimmed().isEmpty())
            continue;
        if (std::optional<TAlarmMessage> row = parseLine(one))
            rows.push_back(std::move(*row));
        else
            ++refused;
    }
    if (bad)
        *bad = refused;
    return rows;
}

bool AlarmJournal::openForAppend(QString *error)
{
    m_file.close();
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(m_fileName, m_file.errorString());
        return false;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_syncer->setFile(m_file.handle());
    return true;
}

bool AlarmJournal::open(const QVector<TAlarmMessage> &current, QString *error)
{
    if (isOpen())
        return true;
    if (!m_lock.tryLock(0)) {
        if (error)
            *error = m_lock.error() == QLockFile::LockFailedError
                         ? QStringLiteral("%1 is in use by another process").arg(m_fileName)
                         : QStringLiteral("cannot lock %1").arg(m_fileName);
        return false;
    }
    QByteArray old;
    if (QFile in(m_fileName); in.exists()) {
        if (in.open(QIODevice::ReadOnly))
            old = in.readAll();
        if (!in.isOpen() || in.error() != QFile::NoError) {
            if (error)
                *error = QStringLiteral("cannot read %1: %2").arg(m_fileName, in.errorString());
            m_lock.unlock();
            return false;
        }
    }
    // Complete lines only: what follows the last newline was cut short.
    const qsizetype complete = old.lastIndexOf('\n') + 1;
    const bool torn = complete < old.size();
    qsizetype kept = 0;
    int lines = 0;
    m_droppedAtOpen = 0;
    for (qsizetype from = 0; from < complete;) {
        const qsizetype end = old.indexOf('\n', from);
        if (end > from) {
            if (lines < m_maxRows) {
                ++lines;
                kept = end + 1;
            } else {
                ++m_droppedAtOpen;
            }
        }
        from = end + 1;
    }
    m_carried = old.left(kept);
    m_carriedRows = lines;
    old.clear();
    m_rows = m_carriedRows;

    if (m_droppedAtOpen > 0 || torn) {
        // Rewritten whole: the dropped rows and the torn tail go.
        if (!rewrite(current, true, error)) {
            m_lock.unlock();
            return false;
        }
        return true;
    }
    if (!openForAppend(error)) {
        m_lock.unlock();
        return false;
    }
    for (const TAlarmMessage &row : current)
        append(row);
    return true;
}

void AlarmJournal::append(const TAlarmMessage &row)
{
    if (!isOpen())
        return;
    if (m_rows >= m_maxRows && row.type != AlarmType::Notice) {
        ++m_refused;
        return;
    }
    ++m_rows;
    m_pending += line(row);
    if (m_pending.size() >= kPendingBytes)
        writePending();
    else if (!m_writeSoon.isActive())
        m_writeSoon.start();
}

bool AlarmJournal::writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void AlarmJournal::writePending()
{
    m_writeSoon.stop();
    if (m_pending.isEmpty() || !isOpen())
        return;
    const QByteArray bytes = std::exchange(m_pending, QByteArray());
    if (!writeAll(bytes)) {
        if (!m_failing)
            Q_EMIT writeFailed(
                QStringLiteral("cannot write to %1: %2").arg(m_fileName, m_file.errorString()));
        m_failing = true;
        return;
    }
    m_failing = false;
    m_syncer->markDirty();
}

void AlarmJournal::flush()
{
    writePending();
    if (isOpen())
        m_syncer->syncNow();
}

bool AlarmJournal::rewrite(const QVector<TAlarmMessage> &unsaved, bool keepCarried, QString *error)
{
    m_writeSoon.stop();
    m_pending.clear(); // its rows are saved, cleared or among `unsaved`
    // A new file put in place of the old one in one step. It reaches the disk
    // with the next group commit, like every row: the window does not wait
    // for the disk after each save. (Should the machine lose power before,
    // the old file comes back: rows saved twice, none lost.)
    const QString temp = m_fileName + QStringLiteral(".new");
    QFile out(temp);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok && keepCarried)
        ok = out.write(m_carried) == m_carried.size();
    int rows = keepCarried ? m_carriedRows : 0;
    QByteArray chunk;
    for (const TAlarmMessage &row : unsaved) {
        if (!ok)
            break;
        chunk += line(row);
        ++rows;
        if (chunk.size() >= kPendingBytes) {
            ok = out.write(chunk) == chunk.size();
            chunk.clear();
        }
    }
    if (ok && !chunk.isEmpty())
        ok = out.write(chunk) == chunk.size();
    if (ok)
        ok = out.flush();
    const QString reason = QStringLiteral("cannot write %1: %2").arg(temp, out.errorString());
    out.close();
    if (ok) {
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = replaceFile(temp, m_fileName);
    }
    if (!ok) {
        QFile::remove(temp);
        if (error)
            *error = reason;
        // The old file stays and keeps taking rows.
        if (!isOpen())
            openForAppend(nullptr);
        return false;
    }
    if (!keepCarried) {
        m_carried.clear();
        m_carriedRows = 0;
    }
    m_rows = rows;
    m_failing = false;
    if (!openForAppend(error))
        return false;
    m_syncer->markDirty(QFileInfo(m_fileName).absolutePath());
    return true;
}

quint64 AlarmJournal::takeRefused()
{
    return std::exchange(m_refused, 0);
}

} // namespace rw
