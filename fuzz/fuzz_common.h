#pragma once

// What several fuzz targets share: a scratch folder for the files they
// write, a case swap for texts, a clock that always says the same, and a
// device registry on a diagram of its own.

#include "alarms/alarm_list.h"
#include "common/app_home.h"
#include "common/services.h"
#include "common/silent_messages.h"
#include "console/device_shapes.h"
#include "console/diagram_build.h"
#include "devices/device_tree_model.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <memory>

namespace rwfuzz {

// A private folder, removed at exit. On a RAM file system when there is one:
// the writers under test replace files through QSaveFile, which syncs each
// one to disk, and a target that writes a hundred files an input would
// otherwise spend its time waiting for the disk.
inline QTemporaryDir &ScratchDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/ringwatch-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ringwatch-fuzz-XXXXXX"));
    return dir;
}

// The same text with ASCII letters in the other case: names and hex digits
// that must be read without regard to case.
inline QString SwapAsciiCase(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
        else if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

class FixedClock : public rw::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }
};

// A device registry with its tree model, diagram and device shapes, whose
// app home (a folder of the scratch folder) holds the shape library the
// build lays out beside the binary. Needs the application object.
struct DeviceRig
{
    rw::SilentMessages messages;
    FixedClock clock;
    rw::MessageCatalog catalog;
    rw::AlarmList alarms;
    rw::DiagramDocument diagram;
    rw::AppHome home;
    std::unique_ptr<rw::DeviceRegistry> registry;
    std::unique_ptr<rw::DeviceTreeModel> tree;
    std::unique_ptr<rw::DeviceShapes> shapes;
    std::unique_ptr<rw::TopologyBuilder> builder;

    explicit DeviceRig(const QString &name)
        : home(ScratchDir().filePath(name))
    {
        const rw::AppHome built(QCoreApplication::applicationDirPath());
        QDir().mkpath(home.sysDir());
        QFile::copy(built.shapeLibraryFile(), home.shapeLibraryFile());
        registry = std::make_unique<rw::DeviceRegistry>(catalog);
        tree = std::make_unique<rw::DeviceTreeModel>(*registry, catalog);
        shapes = std::make_unique<rw::DeviceShapes>(*registry, diagram, catalog, messages, home);
        builder = std::make_unique<rw::TopologyBuilder>(*registry, *shapes, diagram, catalog, messages, alarms, clock);
        catalog.LoadLangTxt();
    }
    bool ready() const { return ScratchDir().isValid() && QFile::exists(home.shapeLibraryFile()); }
};

} // namespace rwfuzz
