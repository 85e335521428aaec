// A shared alarm log whose server drops off the network in the middle of a
// save, in the namespace lab: a private PostgreSQL server is reached over TCP
// at the plant namespace's address (a small relay there hands the bytes to
// the server's unix socket), the window runs in the PC namespace with ROWS
// rows in its alarm list and saves them as the timed save does. Once the
// saver has written FRACTION of them, the plant's end of the link goes down
// (every packet is lost, nobody answers, no reset) for DOWN seconds, then
// comes back. Reports the window's longest event-loop stall (the largest gap
// between two ticks of a 1 ms heartbeat) from the start of the save until the
// rows are in the log, how long the save took to give up, the failed tries,
// how long after the link came back the rows were saved, and how many rows
// the log holds (each exactly once).
//
//   sudo bench_lab_alarm_log_drop [ROWS] [DOWN]      (defaults: 100000 10)
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// [Database] of the run: TcpUserTimeout=5, KeepAliveIdle=5,
// KeepAliveInterval=2, KeepAliveCount=2, ConnectTimeout=2.

#include "alarms/gui/alarm_menu_controller.h"
#include "app/UMain.h"
#include "common/errors.h"
#include "common/silent_messages.h"
#include "console/core_session.h"
#include "storage/profile_file.h"
#include "storage/untDM.h"
#include "support/netlab.h"
#include "support/pg_server.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

// Listens on address:port in the namespace of the thread that starts it and
// hands every connection's bytes to a unix socket and back.
class Relay : public QThread
{
public:
    Relay(QString address, quint16 port, QString socketPath)
        : m_address(std::move(address)), m_port(port), m_socket(std::move(socketPath))
    {
    }
    bool waitListening()
    {
        m_started.acquire();
        return m_listening;
    }

protected:
    void run() override
    {
        QTcpServer server;
        m_listening = server.listen(QHostAddress(m_address), m_port);
        m_started.release();
        if (!m_listening)
            return;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                auto *local = new QLocalSocket(client);
                QObject::connect(client, &QTcpSocket::readyRead, local,
                                 [client, local] { local->write(client->readAll()); });
                QObject::connect(local, &QLocalSocket::readyRead, client,
                                 [client, local] { client->write(local->readAll()); });
                QObject::connect(local, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, client, [client, local] {
                    local->disconnectFromServer();
                    client->deleteLater();
                });
                local->connectToServer(m_socket);
            }
        });
        exec();
    }

private:
    QString m_address;
    quint16 m_port;
    QString m_socket;
    QSemaphore m_started;
    bool m_listening = false;
};

struct Heartbeat
{
    QElapsedTimer beat;
    double maxGapMs = 0;
    QTimer timer;
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            maxGapMs = std::max(maxGapMs, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int downS = argc > 2 ? std::atoi(argv[2]) : 10;
    const double fraction = 0.3;

    if (const QString why = rwtest::NetLab::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "no namespace lab here: %s\n", qPrintable(why));
        return 2;
    }
    rwtest::PgServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "no private PostgreSQL server: %s\n", qPrintable(error));
        return 2;
    }
    rwtest::NetLab lab;
    if (!lab.up()) {
        std::fprintf(stderr, "lab: %s\n", qPrintable(lab.error()));
        return 2;
    }
    Relay relay(lab.plantAddress(), 5432, server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
    {
        auto inPlant = lab.enterPlant();
        if (!inPlant->ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(inPlant->error()));
            return 2;
        }
        relay.start(); // the relay's thread stays in the plant namespace
    }
    if (!relay.waitListening()) {
        std::fprintf(stderr, "the relay cannot listen on %s:5432\n", qPrintable(lab.plantAddress()));
        return 2;
    }

    int rc = 0;
    {
        rwtest::TempHome home;
        rw::DatabaseSettings db = server.settings(QStringLiteral("ringwatch"));
        db.host = lab.plantAddress();
        db.port = 5432;
        rwtest::PgServer::useIn(home.home(), db, QStringLiteral("bench"));
        const QString section = QStringLiteral("Database");
        rw::ProfileFile(home.home().settingsFile(), rw::ProfileFile::Privacy::Secret)
            .apply(QList<rw::ProfileEdit>{{section, QStringLiteral("TcpUserTimeout"), QStringLiteral("5")},
                                          {section, QStringLiteral("KeepAliveIdle"), QStringLiteral("5")},
                                          {section, QStringLiteral("KeepAliveInterval"), QStringLiteral("2")},
                                          {section, QStringLiteral("KeepAliveCount"), QStringLiteral("2")},
                                          {section, QStringLiteral("ConnectTimeout"), QStringLiteral("2")}});

        // Everything the window opens from here on is in the PC namespace.
        auto inPc = lab.enterPc();
        if (!inPc->ok() || !lab.inPcNamespace()) {
            std::fprintf(stderr, "cannot enter the PC namespace: %s\n", qPrintable(inPc->error()));
            return 2;
        }
        rw::SilentMessages messages;
        rw::SystemClock clock;
        rw::Settings settings(home.home());
        rw::TfrmDM dm(home.home(), messages, settings.ReadDatabase());
        try {
            dm.CreateSchema();
        } catch (const rw::Error &e) {
            std::fprintf(stderr, "db init over the lab: %s\n", qPrintable(e.message()));
            return 2;
        }
        {
            rw::CoreSession session({home.home(), QString()}, messages, clock, &dm);
            rw::MainWindowOptions options;
            options.readCaption = [] {
                return std::make_pair(QStringLiteral("bench"), QStringLiteral("bench"));
            };
            rw::TFrmMain window(session, options);
            window.resize(1400, 900);
            window.show();
            rw::AlarmSaveService &saves = window.alarmMenu().saves();
            rw::TimedSaveSettings timed; // retries only: no daily save
            timed.toDatabase = true;
            saves.configure(timed);
            const QDateTime at = clock.now();
            for (int i = 0; i < rows; ++i)
                session.alarms.AddAlarm(rw::AlarmType::Port, QStringLiteral("普通端口消息"),
                                        QStringLiteral("10.1.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1),
                                        QStringLiteral("端口%1掉线").arg(i % 10 + 1), at.addSecs(i % 3600));
            {
                QEventLoop settle;
                QTimer::singleShot(300, &settle, &QEventLoop::quit);
                settle.exec();
            }

            // The link goes down and comes back without the window waiting for ip.
            QProcess linkCommand;
            const auto setLink = [&](const char *state) {
                linkCommand.waitForFinished(5000);
                linkCommand.start(QStringLiteral("ip"),
                                  {QStringLiteral("-n"), lab.plantNamespace(), QStringLiteral("link"),
                                   QStringLiteral("set"), QStringLiteral("plant0"),
                                   QString::fromLatin1(state)});
            };
            QElapsedTimer t;
            qint64 downAt = -1, failedAt = -1, upAt = -1, savedAt = -1;
            int failures = 0;
            QEventLoop done;
            QObject::connect(&saves, &rw::AlarmSaveService::progress,
                             [&](rw::AlarmSaveKind, int n, int total) {
                                 if (downAt < 0 && n >= int(total * fraction)) {
                                     downAt = t.elapsed();
                                     setLink("down");
                                     QTimer::singleShot(downS * 1000, [&] {
                                         upAt = t.elapsed();
                                         setLink("up");
                                     });
                                 }
                             });
            QObject::connect(&saves, &rw::AlarmSaveService::saveFinished, [&](const rw::AlarmSaveResult &r) {
                if (!r.ok()) {
                    ++failures;
                    if (failedAt < 0)
                        failedAt = t.elapsed();
                    std::printf("  try failed after %.1f s: %s\n", t.elapsed() / 1000.0,
                                qPrintable(r.failure.simplified().left(100)));
                    return;
                }
                savedAt = t.elapsed();
                QTimer::singleShot(300, &done, &QEventLoop::quit);
            });
            Heartbeat heartbeat;
            heartbeat.beat.start();
            heartbeat.timer.start();
            t.start();
            saves.start();
            saves.request(rw::AlarmSaveKind::Timed, saves.configuredTarget());
            QTimer::singleShot((downS + 120) * 1000, &done, &QEventLoop::quit); // a bound on the whole run
            done.exec();
            heartbeat.timer.stop();
            linkCommand.waitForFinished(5000);

            rw::TfrmDM check(home.home(), messages, server.settings(QStringLiteral("ringwatch")));
            QSqlQuery q(check.ensureOpen());
            q.exec(QStringLiteral("select count(*) from msgInfo"));
            const qint64 stored = q.next() ? q.value(0).toLongLong() : -1;
            std::printf("rows %d, link down after %.1f s for %d s\n", rows, downAt / 1000.0, downS);
            std::printf("first failure %.1f s after the link went down; %d failed tries\n",
                        failedAt < 0 ? -1.0 : (failedAt - downAt) / 1000.0, failures);
            std::printf("saved %.1f s after the link came back (%.1f s after the start)\n",
                        savedAt < 0 ? -1.0 : (savedAt - upAt) / 1000.0, savedAt / 1000.0);
            std::printf("log rows %lld (of %d), list rows left %d\n", stored, rows, session.alarms.count());
            std::printf("longest event-loop stall of the window: %.1f ms\n", heartbeat.maxGapMs);
            rc = stored == rows && savedAt >= 0 ? 0 : 1;
        }
    }
    relay.quit();
    relay.wait();
    return rc;
}
