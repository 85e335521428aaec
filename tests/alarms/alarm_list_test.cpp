#include "alarms/alarm_list.h"

#include <gtest/gtest.h>

TEST(AlarmList, RowsStayInArrivalOrder)
{
    rw::AlarmList list;
    list.AddAlarm("a", "d1", "x", "t1");
    list.AddAlarm("b", "d2", "y", "t2");
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), "a");
    EXPECT_EQ(list.data(list.index(1, 1)).toString(), "d2");
    EXPECT_EQ(list.data(list.index(1, 3)).toString(), "t2");
}
