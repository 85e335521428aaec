// Decoder and builder throughput: device announcements decoded per second
// (the burst a search produces is decoded on the GUI thread), switch status
// reports decoded per second, and frames built and sealed per second.
//
//   bench_frames [Google Benchmark options]
//
// items_per_second is the figure to read.

#include "protocol/datagram_view.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"

#include <QByteArray>
#include <QDateTime>
#include <benchmark/benchmark.h>

namespace {

using namespace rw;

// A long-frame announcement with a GBK name, a location and two ring entries.
const QByteArray kAnnouncement = QByteArray::fromHex("7F 10 04 00 F4 11 06 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 13 00 1E C0 12 34 56 C0 A8"
                                                     "01 4D FF FF FF 00 C0 A8 01 01 20 20 BB B7 CD F8"
                                                     "2D 41 31 20 09 00 00 00 00 00 00 00 00 00 00 31"
                                                     "BA C5 BB FA B9 F1 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 02 01 00 01 02 00 1E C0 12 34 57 02"
                                                     "01 00 1E C0 12 34 55 02 01 09 0A 00 1E C0 AA BB"
                                                     "CC 0A FF 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06"
                                                     "02 1C 1B 00 1E C0 DE AD 01 1B 1C 00 1E C0 DE AD"
                                                     "02 0C 1E 0D");

// An ASCII-named announcement: the common case, no GBK conversion.
QByteArray AsciiAnnouncement()
{
    // The name and location of the GBK frame are overwritten in place, so the offsets and the
    // CRC-free layout of every later field stay as in kAnnouncement.
    QByteArray a = kAnnouncement;
    // Each replacement is padded with NULs to exactly 21 bytes, so QByteArray::replace swaps 21
    // bytes for 21 and the datagram keeps its length; a shorter or longer text would shift every
    // following field.
    a.replace(90, 21, QByteArray("SW-CORE-01").leftJustified(21, '\0'));
    a.replace(111, 21, QByteArray("RACK-3").leftJustified(21, '\0'));
    return a;
}

// A 28-port status report.
const QByteArray kStatus =
    QByteArray("RSWI") + QByteArray::fromHex("00 1E C0 12 34 56 C0 A8 01 4D 01 02 03 04"
                                             "00 1E C0 12 34 57 00 1E C0 12 34 55"
                                             "C0 A8 02 01"
                                             "01 01 00 01 01 01 01 01 01 01 01 01 00"
                                             "03 31 31 30 07 49 45 53 2D 32 38 47 02 7A 7A"
                                             "01 00 01 00 01 00 01 00 01 00 01 00 01 00 01 01 00");

// Takes the datagram by reference so one benchmark body serves both captured frames; the
// DatagramView and the decode are inside the timed loop, so wrapping the bytes is part of the
// measured cost.
void BM_DecodeAnnouncement(benchmark::State &state, const QByteArray &datagram)
{
    for (auto _ : state) {
        DeviceAnnouncement a = DecodeAnnouncement(DatagramView(datagram));
        // DoNotOptimize keeps the decoded announcement observable, so the compiler cannot drop the
        // decode as unused work.
        benchmark::DoNotOptimize(a);
    }
    // One item per iteration makes items_per_second read as announcements decoded per second.
    state.SetItemsProcessed(state.iterations());
}
// The gbk_name and ascii_name variants differ only in the text fields, so the gap between their
// figures is the cost of the GBK conversion.
BENCHMARK_CAPTURE(BM_DecodeAnnouncement, gbk_name, kAnnouncement);
// AsciiAnnouncement() is evaluated as a benchmark argument, outside the timed loop, so building
// the frame is not measured.
BENCHMARK_CAPTURE(BM_DecodeAnnouncement, ascii_name, AsciiAnnouncement());

void BM_DecodeSwitchStatus(benchmark::State &state)
{
    // The receive time is taken once before the loop, so a clock read per iteration does not
    // inflate the decode figure.
    const QDateTime when = QDateTime::currentDateTime();
    for (auto _ : state) {
        auto r = DecodeSwitchStatus(DatagramView(kStatus), when);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSwitchStatus);

void BM_BuildSetNetworkFrame(benchmark::State &state)
{
    // The target is built once, outside the loop; only the frame building is timed.
    const FrameTarget target{QStringLiteral("MAC0011223344AB"), QStringLiteral("11")};
    for (auto _ : state) {
        // The address strings are passed as QStringLiteral each iteration, so any parsing of them
        // inside the builder is counted with the build.
        QByteArray f = BuildSetNetworkFrame(FrameLength::Long, target, QStringLiteral("192.168.1.77"),
                                            QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
        benchmark::DoNotOptimize(f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSetNetworkFrame);

void BM_FrameCrc(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCrc(kAnnouncement));
    // Unlike the others this reports bytes_per_second: each iteration covers the whole
    // announcement, its size times the iteration count.
    state.SetBytesProcessed(state.iterations() * kAnnouncement.size());
}
BENCHMARK(BM_FrameCrc);

} // namespace

// Supplies main, which parses the Google Benchmark options and runs every benchmark registered
// above.
BENCHMARK_MAIN();
