/*
 * Tests WindowLock, which enables or disables one widget by a state: Idle, Busy while any object
 * holds it, and LoginPending, which outranks Busy. Each change of holds sets the widget again, and
 * afterLogin work queues while a login is pending and runs in order when it ends.
 */
#include "app/window_lock.h"

#include <QWidget>
#include <gtest/gtest.h>

using rw::WindowLock;

TEST(WindowLock, ALoginWinsOverBusyWhichWinsOverIdle)
{
    QWidget window;
    WindowLock lock(&window);
    EXPECT_EQ(lock.state(), WindowLock::State::Idle);
    EXPECT_TRUE(window.isEnabled());

    QObject dialog;
    lock.hold(&dialog);
    lock.hold(&dialog); // twice is once
    EXPECT_EQ(lock.state(), WindowLock::State::Busy);
    EXPECT_FALSE(window.isEnabled());
    lock.setLoginPending(true);
    EXPECT_EQ(lock.state(), WindowLock::State::LoginPending);
    lock.release(&dialog);
    EXPECT_EQ(lock.state(), WindowLock::State::LoginPending);
    EXPECT_FALSE(window.isEnabled()); // nothing but the login frees it now
    window.setEnabled(true);          // not even someone who tries by hand, at the next change
    lock.hold(&dialog);
    EXPECT_FALSE(window.isEnabled());
    lock.release(&dialog);
    lock.setLoginPending(false);
    EXPECT_EQ(lock.state(), WindowLock::State::Idle);
    EXPECT_TRUE(window.isEnabled());

    {
        QObject panel;
        lock.hold(&panel);
        EXPECT_FALSE(window.isEnabled());
    } // a holder that goes lets go
    EXPECT_TRUE(window.isEnabled());
}

TEST(WindowLock, WorkForAfterTheLoginWaitsForItInOrder)
{
    QWidget window;
    WindowLock lock(&window);
    QStringList ran;
    // With no login pending afterLogin runs the work at once.
    lock.afterLogin([&] { ran << "now"; });
    EXPECT_EQ(ran, QStringList({"now"}));

    lock.setLoginPending(true);
    lock.afterLogin([&] { ran << "timed save"; });
    lock.afterLogin([&] { ran << "search"; });
    QObject dialog;
    lock.hold(&dialog);
    // A hold and release while the login is pending runs none of the queued work.
    lock.release(&dialog);
    EXPECT_EQ(ran, QStringList({"now"}));
    lock.setLoginPending(false);
    EXPECT_EQ(ran, QStringList({"now", "timed save", "search"}));
    // A second end of the login runs nothing again, so the queue is emptied when it runs.
    lock.setLoginPending(false);
    EXPECT_EQ(ran.size(), 3);
}
