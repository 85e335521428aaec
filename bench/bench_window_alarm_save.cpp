// The window saving its alarm list: ROWS rows in the current alarm list
// (written to the journal as they arrive), then 保存告警日志 into the home's
// SQLite log as the operator runs it: the saver's thread writes, the window
// shows the busy panel, and alarms keep arriving (one every 10 ms; they stay
// in the list for the next save). Reports how long adding the rows took, how long the
// save took, and the longest stall of the window's event loop (the largest
// gap between two ticks of a 1 ms heartbeat) from the click until 300 ms
// after the save has ended.
//
//   bench_window_alarm_save [ROWS ...]      (default 100000)
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "alarms/gui/alarm_menu_controller.h"
#include "app/UMain.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "console/core_session.h"
#include "storage/untDM.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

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
    void start()
    {
        maxGapMs = 0;
        beat.start();
        timer.start();
    }
};

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int runOne(int rows)
{
    QTemporaryDir home;
    const rw::AppHome built(QStringLiteral(RW_BENCH_APP_HOME));
    const rw::AppHome own(home.path());
    QDir().mkpath(own.sysDir());
    for (const QString &f : QDir(built.sysDir()).entryList(QDir::Files)) {
        QFile::copy(built.sysFile(f), own.sysFile(f));
        QFile(own.sysFile(f)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    rw::SilentMessages messages; // answers 保存后将清空告警列表 with yes
    rw::SystemClock clock;
    rw::TfrmDM dm(own, messages);
    if (!dm.ConnectDatabase()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    rw::CoreSession session({own, QString()}, messages, clock, &dm);
    rw::MainWindowOptions options;
    options.readCaption = [] { return std::make_pair(QStringLiteral("bench"), QStringLiteral("bench")); };
    rw::TFrmMain window(session, options);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    const QDateTime at = clock.now();
    for (int i = 0; i < rows; ++i)
        session.alarms.AddAlarm(rw::AlarmType::Port, QStringLiteral("普通端口消息"),
                                QStringLiteral("10.1.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1),
                                QStringLiteral("端口%1掉线").arg(i % 10 + 1), at.addSecs(i % 3600));
    const double addMs = t.nsecsElapsed() / 1e6;
    settle(300); // the journal writes, the view catches up

    rw::AlarmMenuController &menu = window.alarmMenu();
    Heartbeat heartbeat;
    QEventLoop done;
    QObject::connect(&menu.saves(), &rw::AlarmSaveService::saveFinished, &done, &QEventLoop::quit);
    // Alarms keep arriving meanwhile, one every 10 ms.
    QTimer arriving;
    int arrived = 0;
    QObject::connect(&arriving, &QTimer::timeout, [&] {
        session.alarms.AddAlarm(rw::AlarmType::Power, QStringLiteral("电源消息"), QStringLiteral("10.9.0.1"),
                                QStringLiteral("第一路电源不正常"), clock.now());
        ++arrived;
    });
    heartbeat.start();
    t.restart();
    QTimer::singleShot(0, [&] { window.runCommand(QStringLiteral("N_SaveAlarms")); });
    arriving.start(10);
    done.exec();
    arriving.stop();
    const double saveMs = t.nsecsElapsed() / 1e6;
    settle(300);
    heartbeat.timer.stop();

    QSqlQuery q(dm.database());
    q.exec(QStringLiteral("select count(*) from msgInfo"));
    const int stored = q.next() ? q.value(0).toInt() : -1;
    std::printf("%8d %10.0f %10.0f %10d %10d %10d %14.1f\n", rows, addMs, saveMs, stored, arrived,
                session.alarms.count(), heartbeat.maxGapMs);
    return stored == rows && session.alarms.count() == arrived ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {100000};
    std::printf("%8s %10s %10s %10s %10s %10s %14s\n", "rows", "add ms", "save ms", "stored", "arrived",
                "left", "max stall ms");
    int rc = 0;
    for (const int n : std::as_const(sizes))
        rc |= runOne(n);
    std::printf(
        "(max stall: the longest gap of a 1 ms heartbeat from the click until 300 ms after the save)\n");
    return rc;
}
