// Cost of the settings file and the GBK codec: every setting is read from
// disk at the moment of use, so a lookup has to stay cheap.
#include "common/gbk.h"
#include "storage/profile_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Google Benchmark cases for rw::ProfileFile and the GBK conversions: reading one key from a small
// settings file and from one of over ten megabytes, writing an integer back, and converting a
// repeated line each way. Each file case writes its text into a new temporary directory through
// TempFile, hands the path to a ProfileFile, and times only the calls inside the state loop.
const QByteArray kTypicalSettings = "[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=1\r\nShowHelp=1\r\n"
                                    "[Sys]\r\nSearchType=00\r\nMac=00-1E-C0-12-34-56\r\n"
                                    "[Lang]\r\nLangID=0\r\n"
                                    "[AutoSave]\r\nSaveType=1\r\nActive=1\r\nHH=23\r\nMM=0\r\nSS=0\r\n"
                                    "SavePath=/opt/ringwatch/sys/\r\n"
                                    "[User]\r\nUserID=\xB2\xD9\xD7\xF7\xD4\xB1\r\nPWD=abc\r\n";

// dir is declared before path, so the directory exists when path is built from it; the directory
// and its file are removed with the object.
struct TempFile
{
    QTemporaryDir dir;
    QString path = dir.filePath("System.dt");
    explicit TempFile(const QByteArray &bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

// Adds sections of 50 keys until the text passes 10 MiB, then puts [Target] last, at the very end
// of the file.
QByteArray tenMegabytes()
{
    QByteArray big;
    for (int s = 0; big.size() < 10 * 1024 * 1024; ++s) {
        big += "[section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 50; ++k)
            big += "key" + QByteArray::number(k) + "=\xC9\xE8\xB1\xB8 " + QByteArray::number(k) + "\r\n";
    }
    return big + "[Target]\r\nFound=yes\r\n";
}

void BM_ReadStringTypicalFile(benchmark::State &state)
{
    TempFile file(kTypicalSettings);
    rw::ProfileFile profile(file.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.readString("User", "UserID"));
}
BENCHMARK(BM_ReadStringTypicalFile);

void BM_WriteStringTypicalFile(benchmark::State &state)
{
    TempFile file(kTypicalSettings);
    rw::ProfileFile profile(file.path);
    int i = 0;
    // ++i % 24 runs 1, 2, …, 23, 0 and repeats, so consecutive writes store different values.
    for (auto _ : state)
        profile.writeInteger("AutoSave", "HH", ++i % 24);
}
BENCHMARK(BM_WriteStringTypicalFile);

void BM_ReadStringTenMegabytes(benchmark::State &state)
{
    TempFile file(tenMegabytes());
    rw::ProfileFile profile(file.path);
    // The lowercase names differ from the file's [Target] and Found in case only.
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.readString("target", "found"));
    // Counts the whole file once per iteration, so the reported rate is the file size over the
    // time of one lookup.
    state.SetBytesProcessed(state.iterations() * QFile(file.path).size());
}
BENCHMARK(BM_ReadStringTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_FromGbkChineseLine(benchmark::State &state)
{
    const QByteArray line = QByteArray("\xC9\xE8\xB1\xB8\xC3\xFB\xB3\xC6 ").repeated(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(rw::fromGbk(line));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_FromGbkChineseLine);

void BM_ToGbkChineseLine(benchmark::State &state)
{
    const QString line = QStringLiteral("设备名称 ").repeated(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(rw::toGbk(line));
}
BENCHMARK(BM_ToGbkChineseLine);

} // namespace

BENCHMARK_MAIN();
