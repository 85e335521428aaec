/*
 * Checks that exceptions escaping a slot or a timer callback reach the application's error handler
 * as one logged line each, and that the event loop keeps running after them. A second test fixes
 * the exact text of such a line. RingwatchApplication must be the running qApp for either test to
 * work.
 */
#include "app/application.h"
#include "common/errors.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace rw;

TEST(ApplicationErrorHandler, EscapedExceptionsAreLoggedWithTheReceiversClassAndTheLoopGoesOn)
{
    // The test binary must create qApp as a RingwatchApplication, because this cast is unchecked.
    auto *app = static_cast<RingwatchApplication *>(qApp);
    QStringList logged;
    app->setErrorHandler([&](const QString &line) { logged << line; });

    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked,
                     [] { throw ConvertError(QStringLiteral("'x' is not a valid integer value")); });
    QTimer::singleShot(0, &button, [&] { button.click(); });
    QTimer::singleShot(0, [] { throw std::runtime_error("plain failure"); });
    bool after = false;
    QTimer::singleShot(10, [&] { after = true; });
    // Exit is scheduled after the 10 ms flag, so after being true proves the loop outlived both
    // throws.
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].startsWith("Application Exception class: ")) << logged[0].toStdString();
    EXPECT_TRUE(logged.join('\n').contains(" error msg: 'x' is not a valid integer value,"));
    EXPECT_TRUE(logged.join('\n').contains(" error msg: plain failure,"));
    EXPECT_TRUE(after);
    // The handler captures the local list by reference, so it is cleared before that list goes out
    // of scope.
    app->setErrorHandler({});
}

TEST(ApplicationErrorHandler, TextNamesTheSenderClassAndTheSystemCode)
{
    QPushButton b;
    EXPECT_EQ(RingwatchApplication::exceptionText(&b, "boom", 13),
              QStringLiteral("Application Exception class: QPushButton error msg: boom,13"));
}
