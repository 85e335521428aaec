/*
 * Tests the shape library that reads one named device shape from a JSON library file in a
 * temporary home. The fixture copies the shipped file's bytes into `good` before any test runs.
 * Tests either use that file as is or overwrite it with damaged versions built by `edited`. They
 * check that `shape` and the static `parse` give the same status for each damaged version, and
 * that a `ShapeLibrary` object reuses its parsed shape only while the file stays unchanged.
 */
#include "topology/diagram/shape_library.h"

#include "support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace rw;
using Status = ShapeLibrary::Status;

namespace {

const QString kShape = QStringLiteral("NewTarnwickLib");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, which the first test rejects.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed open ends only this helper with a fatal failure, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The library the build made, edited by a test through plain JSON.
QByteArray edited(const QByteArray &good,
                  const std::function<void(QJsonObject &top, QJsonObject &shape)> &edit)
{
    // The shape is copied out before the edit so a lambda can change `top`, the shape, or both.
    QJsonObject top = QJsonDocument::fromJson(good).object();
    QJsonObject shape = top["shapes"].toObject()[kShape].toObject();
    edit(top, shape);
    // The shape is put back only while "shapes" is still an object, so a case that replaces
    // "shapes" with a number keeps that number.
    if (top["shapes"].isObject()) {
        QJsonObject shapes = top["shapes"].toObject();
        shapes[kShape] = shape;
        top["shapes"] = shapes;
    }
    return QJsonDocument(top).toJson();
}

class ShapeLibraryTest : public ::testing::Test
{
protected:
    QString file() const { return home.home().shapeLibraryFile(); }

    rwtest::TempHome home;
    // Declared after `home`, so the temporary home exists when its library file is read during
    // fixture construction.
    QByteArray good = readFile(file());
};

} // namespace

TEST_F(ShapeLibraryTest, TheShippedLibraryHoldsTheDeviceShape)
{
    ASSERT_FALSE(good.isEmpty());
    ShapeLibrary lib;
    const auto r = lib.shape(file(), kShape);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.shape->name, kShape);
    EXPECT_EQ(r.shape->size, QSizeF(76, 44));
    ASSERT_GE(r.shape->points.size(), 18u);
    // Point numbers start at 1, so number 0 has no point; (38, 22) is the centre of the 76 by 44
    // box.
    EXPECT_EQ(r.shape->point(1), QPointF(38, 22));
    EXPECT_EQ(r.shape->point(18), QPointF(38, 22));
    EXPECT_FALSE(r.shape->point(0).has_value());
    EXPECT_TRUE(r.shape->svg.startsWith("<svg"));
}

TEST_F(ShapeLibraryTest, BadLibrariesAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        Status expected;
    };
    // Each case changes one thing in the shipped library, so its status comes from that change
    // alone.
    const Case cases[] = {
        {"empty", QByteArray(), Status::NotALibrary},
        {"truncated", good.left(good.size() / 2), Status::NotALibrary},
        {"not an object", "[1,2,3]", Status::NotALibrary},
        {"other format", edited(good, [](auto &top, auto &) { top["format"] = "TMyCAD"; }),
         Status::NotALibrary},
        {"version 2", edited(good, [](auto &top, auto &) { top["version"] = 2; }), Status::WrongVersion},
        {"version text", edited(good, [](auto &top, auto &) { top["version"] = "1"; }), Status::WrongVersion},
        {"no version", edited(good, [](auto &top, auto &) { top.remove("version"); }), Status::WrongVersion},
        {"shapes not an object", edited(good, [](auto &top, auto &) { top["shapes"] = 5; }),
         Status::NotALibrary},
        {"zero width", edited(good, [](auto &, auto &s) { s["width"] = 0; }), Status::BadGeometry},
        {"absurd height", edited(good, [](auto &, auto &s) { s["height"] = 1e12; }), Status::BadGeometry},
        {"17 points",
         edited(good,
                [](auto &, auto &s) {
                    QJsonArray p = s["points"].toArray();
                    p.removeLast();
                    s["points"] = p;
                }),
         Status::BadPoints},
        {"duplicate point number",
         edited(good,
                [](auto &, auto &s) {
                    QJsonArray p = s["points"].toArray();
                    QJsonObject second = p[1].toObject();
                    second["n"] = 1;
                    p[1] = second;
                    s["points"] = p;
                }),
         Status::BadPoints},
        {"point outside",
         edited(good,
                [](auto &, auto &s) {
                    QJsonArray p = s["points"].toArray();
                    QJsonObject first = p[0].toObject();
                    first["x"] = 500;
                    p[0] = first;
                    s["points"] = p;
                }),
         Status::BadPoints},
        {"point number fraction",
         edited(good,
                [](auto &, auto &s) {
                    QJsonArray p = s["points"].toArray();
                    QJsonObject first = p[0].toObject();
                    first["n"] = 1.5;
                    p[0] = first;
                    s["points"] = p;
                }),
         Status::BadPoints},
        {"no picture", edited(good, [](auto &, auto &s) { s.remove("svg"); }), Status::BadPicture},
        {"bad svg", edited(good, [](auto &, auto &s) { s["svg"] = "<svg><rect"; }), Status::BadPicture},
        {"html", edited(good, [](auto &, auto &s) { s["svg"] = "<html><body/></html>"; }),
         Status::BadPicture},
    };
    for (const Case &c : cases) {
        writeFile(file(), c.bytes);
        // A new library for each case, so no shape parsed for an earlier case can be returned.
        ShapeLibrary lib;
        const auto r = lib.shape(file(), kShape);
        EXPECT_EQ(r.status, c.expected) << c.what;
        EXPECT_EQ(r.shape, nullptr) << c.what;
        // The static parser must give the file path's status for the same bytes.
        EXPECT_EQ(ShapeLibrary::parse(c.bytes, kShape).status, c.expected) << c.what;
    }
}

TEST_F(ShapeLibraryTest, MissingFileOrShapeAndOversizedFileAreRefused)
{
    ShapeLibrary lib;
    EXPECT_EQ(lib.shape(file(), "NoSuchShape").status, Status::NoSuchShape);
    EXPECT_EQ(lib.shape(home.home().sysFile("nothing.lib"), kShape).status, Status::Missing);
    // One byte over the limit is enough for the size check to refuse the file.
    writeFile(file(), QByteArray(ShapeLibrary::kMaxFileSize + 1, ' '));
    EXPECT_EQ(lib.shape(file(), kShape).status, Status::TooLarge);
    QFile::remove(file());
    EXPECT_EQ(lib.shape(file(), kShape).status, Status::Missing);
}

TEST_F(ShapeLibraryTest, ParsesOnceWhileTheFileIsUnchangedAndRechecksAChangedFile)
{
    ShapeLibrary lib;
    const auto first = lib.shape(file(), kShape);
    ASSERT_TRUE(first.ok());
    // An unchanged file returns the very same shape object, not a fresh parse.
    EXPECT_EQ(lib.shape(file(), kShape).shape, first.shape) << "served from the cache";

    writeFile(file(), good.left(100));
    EXPECT_EQ(lib.shape(file(), kShape).status, Status::NotALibrary);
    // A second request for the broken file is still refused.
    EXPECT_EQ(lib.shape(file(), kShape).status, Status::NotALibrary);

    writeFile(file(), good);
    const auto again = lib.shape(file(), kShape);
    ASSERT_TRUE(again.ok());
    // After the good bytes are written back, a new shape object shows that the file was parsed
    // again.
    EXPECT_NE(again.shape, first.shape) << "read afresh after the change";

    QFile::remove(file());
    EXPECT_EQ(lib.shape(file(), kShape).status, Status::Missing);
}
