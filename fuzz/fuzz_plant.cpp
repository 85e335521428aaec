// Feeds arbitrary bytes to the simulator's plant file reader
// (rw::sim::ParsePlant, LoadPlantFile) and what it accepts to the plant's
// writer, its link check and the simulated devices' first datagrams.
//
// Checks besides the sanitizers':
//  - a file that is refused is refused with a PlantError that says why,
//    never another exception;
//  - a plant that loads saves and loads the same (PlantToJson, and
//    SavePlantFile / LoadPlantFile on a file), and what it saves is a fixed
//    point;
//  - what the plant's devices send fits the console's 512-byte receive
//    buffer and reads back: each switch's status report decodes
//    (DecodeSwitchStatus) as the switch it came from, and each device
//    answers a search of its type with one announcement that decodes as
//    itself.

#include "fuzz_common.h"

#include "protocol/datagram_view.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"
#include "sim/plant.h"
#include "sim/plant_simulator.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace rw;
using namespace rw::sim;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_plant: %s\n", what);
    std::abort();
}

void CheckWhatDevicesSend(const Plant &plant)
{
    PlantSimulator sim(plant, PlantSimulator::Settings{});
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));

    int switches = 0;
    for (const SimDevice &d : plant.devices)
        switches += d.isSwitch() ? 1 : 0;
    const std::vector<Outgoing> reports = sim.StatusReports(0);
    if (int(reports.size()) != switches)
        Fail("not one status report per switch");
    for (std::size_t i = 0, k = 0; i < plant.devices.size(); ++i) {
        if (!plant.devices[i].isSwitch())
            continue;
        const QByteArray &bytes = reports[k++].bytes;
        if (bytes.size() > DatagramView::kBufferSize)
            Fail("a status report longer than the console reads");
        const std::optional<SwitchStatusRecord> r = DecodeSwitchStatus(DatagramView(bytes), when);
        if (!r || r->key != plant.devices[i].key())
            Fail("a status report that does not decode as its switch");
    }

    const QHostAddress console(QStringLiteral("127.0.0.1"));
    for (const char *type : {"11", "12"}) {
        const QByteArray search = BuildSearchFrame(FrameLength::Long, QString::fromLatin1(type));
        const std::vector<Outgoing> answers = sim.HandleDatagram(search, console, 65534, QHostAddress(), 0);
        std::size_t expected = 0;
        for (const SimDevice &d : plant.devices)
            expected += ByteToHex(d.type) == QLatin1String(type) ? 1 : 0;
        if (answers.size() != expected)
            Fail("not one announcement per device of the type searched");
        for (std::size_t i = 0, k = 0; i < plant.devices.size(); ++i) {
            const SimDevice &d = plant.devices[i];
            if (ByteToHex(d.type) != QLatin1String(type))
                continue;
            const Outgoing &o = answers[k++];
            if (o.bytes.size() > DatagramView::kBufferSize || o.host != console || o.port != 65534)
                Fail("an announcement too long or to another place than the searcher");
            const DeviceAnnouncement a = DecodeAnnouncement(DatagramView(o.bytes));
            if (a.key != d.key() || a.addressNumber != d.ip)
                Fail("an announcement that does not decode as its device");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!rwfuzz::ScratchDir().isValid())
        Fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Plant plant;
    try {
        plant = ParsePlant(bytes);
    } catch (const PlantError &e) {
        if (e.message().isEmpty())
            Fail("a refusal without a reason");
        return 0;
    } catch (const std::exception &) {
        Fail("a refusal that is no PlantError");
    }

    const QByteArray json = PlantToJson(plant);
    try {
        const Plant again = ParsePlant(json);
        if (!(again == plant))
            Fail("a plant saved does not load the same");
        if (PlantToJson(again) != json)
            Fail("a plant saved, loaded and saved again differs");
        const QString path = rwfuzz::ScratchDir().filePath(QStringLiteral("plant.json"));
        SavePlantFile(plant, path);
        if (!(LoadPlantFile(path) == plant))
            Fail("a plant file saved does not load the same");
    } catch (const PlantError &) {
        Fail("a plant saved cannot be loaded");
    }
    (void)CheckPlantLinks(plant);
    CheckWhatDevicesSend(plant);
    return 0;
}
