/*
 * Tests AlarmList, the model behind the alarm table. AddAlarm stores rows in arrival order with
 * rising seq numbers. removeSeqRange takes rows out by seq. Views learn of rows through
 * publishRows, or in batches delivered by the event loop, so count() and at() see every stored row
 * while rowCount() sees only the rows published so far. Other tests check the signals sent for
 * each row and for a clear, the single repaint message posted to a notify target, the confirmation
 * ClearAlarms asks first, the counts TestAlarmCount reads from a memo, and the time text forms.
 */
#include "alarms/alarm_list.h"
#include "common/console_message.h"
#include "fake_messages.h"
#include "i18n/message_catalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Takes the console message events the list posts and records each one's wParam and lParam, so a
// test can count how many arrived.
class MessageCounter : public QObject
{
public:
    QList<std::pair<int, long long>> got;
    bool event(QEvent *e) override
    {
        // Only this event type is recorded and consumed by returning true; every other event goes
        // on to QObject::event.
        if (e->type() == ConsoleMessageEvent::eventType()) {
            auto *m = static_cast<ConsoleMessageEvent *>(e);
            got.append({m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

// Every row gets this time, which the time column shows as "2026-12-13 08:30:00".
const QDateTime kAt(QDate(2026, 12, 13), QTime(8, 30, 0));

// Reads the display text of each column of row r; callers publish rows first, so that r is below
// rowCount() and not only below count().
QStringList row(const AlarmList &list, int r)
{
    QStringList out;
    for (int c = 0; c < list.columnCount(); ++c)
        out << list.data(list.index(r, c)).toString();
    return out;
}

} // namespace

TEST(AlarmList, RowsStayInArrivalOrder)
{
    AlarmList list;
    list.AddAlarm(AlarmType::Other, "a", "d1", "x", kAt);
    list.AddAlarm(AlarmType::Power, "b", "d2", "y", kAt.addSecs(61));
    ASSERT_EQ(list.count(), 2);
    list.publishRows();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(row(list, 0), (QStringList{"a", "d1", "x", "2026-12-13 08:30:00"}));
    EXPECT_EQ(row(list, 1), (QStringList{"b", "d2", "y", "2026-12-13 08:31:01"}));
    EXPECT_EQ(list.at(1).type, AlarmType::Power);
    // Each added row takes the next seq, and removeSeqRange selects rows by that number.
    EXPECT_EQ(list.at(1).seq, list.at(0).seq + 1);
    EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), QStringLiteral("消息描述"));
    EXPECT_TRUE(list.setHeaderData(2, Qt::Horizontal, "Description"));
    EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), "Description");
    // There are four columns (0 to 3), so a title for column 4 is refused.
    EXPECT_FALSE(list.setHeaderData(4, Qt::Horizontal, "x"));

    list.AddAlarm(AlarmType::Other, "c", "d3", "z", kAt);
    // A save removes what it saved by seq, newer rows stay.
    EXPECT_EQ(list.removeSeqRange(list.at(0).seq, list.at(1).seq), 2);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).MsgType, "c");
    // A range reaching past the last seq removes only the rows that exist, here one.
    EXPECT_EQ(list.removeSeqRange(list.at(0).seq, list.at(0).seq + 4), 1);
    EXPECT_EQ(list.count(), 0);
}

// A save removes what it stored by seq: rows another path removed meanwhile
// (a clear, an earlier save) stay gone, and rows that arrived since stay,
// whatever position they now have. Removing by count removed those.
TEST(AlarmList, RowsLeaveBySeqNeverByCount)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, int>> before; // seq ranges removed first (offsets 1..6)
        bool clearAndAddTwo;                     // cleared, then rows "g" and "h" arrived
        std::pair<int, int> range;
        int removed;
        QString left;
    };
    // For example, "two of them gone meanwhile" first removes b and c, so the range 1..4 finds
    // only a and d, removes 2 and leaves "ef".
    const Case cases[] = {
        {"the oldest three", {}, false, {1, 3}, 3, "def"},
        {"two of them gone meanwhile", {{2, 3}}, false, {1, 4}, 2, "ef"},
        {"cleared meanwhile, two new rows", {}, true, {1, 6}, 0, "gh"},
        {"a range past the end", {}, false, {5, 9}, 2, "abcd"},
        {"an empty range", {}, false, {4, 2}, 0, "abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlarmList list;
        for (const char *t : {"a", "b", "c", "d", "e", "f"})
            list.AddAlarm(AlarmType::Other, t, "", "", kAt);
        // s0 is one below the first seq, so offset 1 names "a" and offset 6 names "f".
        const quint64 s0 = list.at(0).seq - 1;
        for (const auto &[from, to] : c.before)
            list.removeSeqRange(s0 + from, s0 + to);
        if (c.clearAndAddTwo) {
            list.clear();
            list.AddAlarm(AlarmType::Other, "g", "", "", kAt);
            list.AddAlarm(AlarmType::Other, "h", "", "", kAt);
        }
        // After the clear, "g" and "h" take seqs beyond offset 6, so the range 1..6 removes none
        // of them.
        EXPECT_EQ(list.removeSeqRange(s0 + c.range.first, s0 + c.range.second), c.removed);
        QString left;
        for (const TAlarmMessage &r : list.rows())
            left += r.MsgType;
        EXPECT_EQ(left, c.left);
        list.publishRows();
        EXPECT_EQ(list.rowCount(), left.size());
    }
}

TEST(AlarmList, EveryRowAndAClearAreAnnounced)
{
    AlarmList list;
    QStringList seen;
    int clears = 0;
    QObject::connect(&list, &AlarmList::rowAdded, [&](const TAlarmMessage &r) { seen << r.MsgType; });
    QObject::connect(&list, &AlarmList::cleared, [&] { ++clears; });
    list.AddAlarm(AlarmType::Other, "a", "", "", kAt);
    list.AddAlarm(AlarmType::Power, "b", "", "", kAt);
    list.clear();
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_EQ(clears, 1);
}

TEST(AlarmList, ViewsLearnOfABurstInBatches)
{
    AlarmList list;
    QList<std::pair<int, int>> inserted;
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        inserted.append({first, last});
    });
    // The first row after a quiet spell is published at once; the next 99 wait for the batch, so
    // rowCount stays at 1.
    list.AddAlarm(AlarmType::Other, "first", "", "", kAt); // after a quiet spell: at once
    for (int i = 0; i < 99; ++i)
        list.AddAlarm(AlarmType::Other, "more", "", "", kAt);
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{0, 0}}));

    QElapsedTimer waited;
    waited.start();
    // Gives the event loop up to 50 ms a turn, and five seconds in all, to deliver the batch of
    // rows 1 to 99.
    while (list.rowCount() < 100 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(list.rowCount(), 100);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.last(), (std::pair<int, int>{1, 99}));

    // Removing and clearing keep the views in step with the rows.
    list.AddAlarm(AlarmType::Other, "late", "", "", kAt);
    // rowCount becomes the single "late" row straight away, with no event loop turn, so removal
    // keeps views in step.
    list.removeSeqRange(list.at(0).seq, list.at(99).seq);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), "late");
    list.AddAlarm(AlarmType::Other, "later", "", "", kAt);
    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    list.publishRows();
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(AlarmList, AddingPostsOneRepaintMessageAtATime)
{
    AlarmList list;
    MessageCounter window;
    // This row is stored without posting anything, and it counts toward the 1002 checked at the
    // end.
    list.AddAlarm(AlarmType::Other, "before", "", "", kAt); // no target yet: nothing posted
    list.setNotifyTarget(&window);
    // While one message waits unhandled, further rows post nothing, so 1000 rows give one message.
    for (int i = 0; i < 1000; ++i)
        list.AddAlarm(AlarmType::Other, "t", "d", "m", kAt);
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.got.size(), 1);
    EXPECT_EQ(window.got[0], (std::pair<int, long long>{3333, 0}));

    // Once it has been handled, the next row posts again.
    list.AddAlarm(AlarmType::Other, "t", "d", "m", kAt);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.got.size(), 2);
    EXPECT_EQ(list.count(), 1002);
}

TEST(AlarmList, AMessageStillPendingWhenTheListGoesIsHarmless)
{
    MessageCounter window;
    {
        AlarmList list;
        list.setNotifyTarget(&window);
        // The event is posted to window, not to the list, so it is still delivered after the list
        // is destroyed.
        list.AddAlarm(AlarmType::Other, "t", "d", "m", kAt);
    }
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.got.size(), 1);
}

TEST(AlarmList, ClearingAsksFirstAndOnlyWhenThereAreRows)
{
    MessageCatalog catalog;
    rwtest::FakeMessages messages;
    AlarmList list;
    // An empty list returns false and shows no box.
    EXPECT_FALSE(ClearAlarms(list, messages, catalog));
    EXPECT_TRUE(messages.shown.empty()); // an empty list asks nothing

    list.AddAlarm(AlarmType::Other, "a", "b", "c", kAt);
    list.AddAlarm(AlarmType::Other, "e", "f", "g", kAt);
    // The fake answers the next confirmation with no, so both rows stay.
    messages.confirmAnswers = {false};
    EXPECT_FALSE(ClearAlarms(list, messages, catalog));
    EXPECT_EQ(list.count(), 2);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, "stdConfirm");
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("确实要删除表框中的告警吗？"));

    messages.confirmAnswers = {true};
    EXPECT_TRUE(ClearAlarms(list, messages, catalog));
    EXPECT_EQ(list.count(), 0);
}

TEST(AlarmList, TestFill)
{
    // An empty memo gives 1000 rows. A first line that is not a number, even an empty one, gives
    // 5000. A negative number gives 0, and a large number is held to 200000.
    const std::pair<QString, int> counts[] = {
        {"", 1000},   {"0\n测试用", 0},   {"3", 3},       {"12\nmore", 12}, {"abc\n5", 5000},
        {"\n7", 5000}, {"2000000000", 200000}, {"-5", 0},
    };
    for (const auto &[memo, n] : counts)
        EXPECT_EQ(TestAlarmCount(memo), n) << memo.toStdString();

    rwtest::FakeClock clock;
    AlarmList list;
    // Each test row has type Test_ADD, and device and description Dev_1, Dev_2 and so on, stamped
    // with the clock's time.
    AddTestAlarms(list, 3, clock);
    ASSERT_EQ(list.count(), 3);
    list.publishRows();
    EXPECT_EQ(row(list, 0), (QStringList{"Test_ADD", "Dev_1", "Dev_1", "2026-12-13 08:30:00"}));
    EXPECT_EQ(row(list, 2), (QStringList{"Test_ADD", "Dev_3", "Dev_3", "2026-12-13 08:30:00"}));
}

TEST(AlarmList, AlarmTimeFormats)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(AlarmTimeText(t, DefaultAlarmTimeFormat()), "2026-03-04 05:06:07");
    const QLocale system = QLocale::system();
    // An empty format falls back to the system locale's short date, then a space and the time,
    // whose minutes show as "06".
    const QString systemForm = AlarmTimeText(t, QString());
    EXPECT_TRUE(systemForm.startsWith(system.toString(t.date(), QLocale::ShortFormat) + ' '))
        << systemForm.toStdString();
    EXPECT_TRUE(systemForm.contains("06")) << systemForm.toStdString();
}
