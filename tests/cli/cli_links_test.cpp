// The command line runs the core alone: what the window needs (widgets, the
// web engine and with it Chromium, Quick, Qml) is neither linked nor loaded.

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(CliLinks, TheCommandLineLoadsNoWidgetsWebEngineQuickOrQml)
{
    const QString cli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");
    ASSERT_TRUE(QFileInfo::exists(cli)) << cli.toStdString();
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {cli});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // The core's own libraries are there (the check reads what it should).
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core.so"))) << libraries.toStdString();
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Sql.so"))) << libraries.toStdString();
    const QRegularExpression window(QStringLiteral("libQt6(Widgets|WebEngine\\w*|Quick\\w*|Qml\\w*|Multimedia)\\.so"));
    const QRegularExpressionMatch found = window.match(libraries);
    EXPECT_FALSE(found.hasMatch()) << found.captured(0).toStdString();
}
