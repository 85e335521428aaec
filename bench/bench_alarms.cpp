// 100 000 AddAlarm calls into the current alarm list with the main window
// shown: the total time and the longest stall of the event loop meanwhile
// (the largest gap between two ticks of a 1 ms heartbeat timer).
//
//   bench_alarms [rows] [rows-per-event ...]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "app/UMain.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "console/core_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemView>
#include <QTimer>
#include <cstdio>

namespace {

struct Result
{
    double totalMs = 0;
    double maxStallMs = 0;
    long rssGrowthKb = 0;
};

// Adds `rows` alarms, `perEvent` rows per turn of the event loop (0: all in
// one handler), with the window shown.
Result run(int rows, int perEvent)
{
    rw::SilentMessages messages;
    rw::SystemClock clock;
    rw::CoreSession session({rw::AppHome(QStringLiteral(RW_BENCH_APP_HOME)), QString()}, messages, clock);
    rw::AlarmList &alarms = session.alarms;
    rw::MainWindowOptions options;
    options.readCaption = [] { return std::make_pair(QStringLiteral("bench"), QStringLiteral("bench")); };
    rw::TFrmMain window(session, options);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    const long rssBefore = CurrentRssKiB();

    QElapsedTimer beat;
    double maxGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });

    int added = 0;
    auto addSome = [&](int n) {
        for (int i = 0; i < n && added < rows; ++i, ++added)
            alarms.AddAlarm(rw::AlarmType::Port, QStringLiteral("普通端口消息"),
                            QStringLiteral("192.168.1.%1").arg(added % 254 + 1),
                            QStringLiteral("端口%1掉线").arg(added % 28 + 1),
                            QDateTime(QDate(2026, 12, 13), QTime(8, 30, added % 60)));
    };

    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start();
    QTimer producer;
    producer.setInterval(0);
    QEventLoop loop;
    QObject::connect(&producer, &QTimer::timeout, [&] {
        addSome(perEvent > 0 ? perEvent : rows);
        if (added >= rows) {
            producer.stop();
            // Let the view catch up (layout and paint) before the clock stops.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        }
    });
    producer.start();
    loop.exec();
    QApplication::processEvents();
    const double elapsed = total.nsecsElapsed() / 1e6;
    heartbeat.stop();
    maxGap = std::max(maxGap, beat.nsecsElapsed() / 1e6);

    window.findChild<QAbstractItemView *>(QStringLiteral("ListView1"))->scrollToBottom();
    QApplication::processEvents();
    return {elapsed, maxGap, CurrentRssKiB() - rssBefore};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QList<int> modes;
    for (int i = 2; i < argc; ++i)
        modes << QByteArray(argv[i]).toInt();
    if (modes.isEmpty())
        modes = {1, 100, 0};
    std::printf("%-28s %12s %16s %14s\n", "rows per event", "total ms", "longest stall ms", "RSS growth KB");
    for (int perEvent : modes) {
        const Result r = run(rows, perEvent);
        const QByteArray label =
            perEvent > 0 ? QByteArray::number(perEvent) : QByteArray("all in one handler");
        std::printf("%-28s %12.1f %16.1f %14ld\n", label.constData(), r.totalMs, r.maxStallMs, r.rssGrowthKb);
    }
    return 0;
}
