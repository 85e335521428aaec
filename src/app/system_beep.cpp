/*
 * Plays the console's beep. With a QApplication on a real platform, it synthesizes a sine tone
 * through QtMultimedia when the build has it, and falls back to the window system's bell when the
 * tone cannot play; otherwise it rings the terminal bell. The Tone player is made on the first
 * windowed beep and kept, so its samples, buffer and sink stay alive while the sink plays
 * asynchronously after beep returns.
 */
#include "app/system_beep.h"

#include "common/terminal_bell.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

#ifdef RW_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtMath>
#endif

namespace rw {

namespace {

// False for a plain QCoreApplication (the CLI) and for the offscreen platform, so neither tries to
// open an audio device.
bool HasWindowSystem()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

} // namespace

#ifdef RW_HAVE_MULTIMEDIA
// One tone at a time: a new beep cuts the one still sounding.
struct SystemBeep::Tone
{
    static constexpr int kRate = 22050;
    QByteArray samples;
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;

    bool play(int frequency, int milliseconds)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(kRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return false;
        // The old sink reads from buffer, so it is stopped before the buffer is closed and
        // refilled.
        if (sink)
            sink->stop();
        buffer.close();
        // Length is clamped to 1..5000 ms; e.g. 200 ms gives 22050 * 200 / 1000 = 4410 samples.
        const int count = kRate * qBound(1, milliseconds, 5000) / 1000;
        samples.resize(count * int(sizeof(qint16)));
        auto *out = reinterpret_cast<qint16 *>(samples.data());
        // kRate / 200 is 110 samples (5 ms); tones shorter than 10 ms fade over half their length
        // instead, so the two ramps never overlap.
        const int fade = qMin(count / 2, kRate / 200); // 5 ms each end, no clicks
        for (int i = 0; i < count; ++i) {
            double v = std::sin(2.0 * M_PI * frequency * i / kRate) * 0.3;
            if (i < fade)
                v *= double(i) / fade;
            else if (count - i < fade)
                v *= double(count - i) / fade;
            out[i] = qint16(v * 32767);
        }
        buffer.setData(samples);
        buffer.open(QIODevice::ReadOnly);
        sink = std::make_unique<QAudioSink>(device, format);
        sink->start(&buffer);
        return sink->error() == QAudio::NoError;
    }
};
#else
struct SystemBeep::Tone
{
    bool play(int, int) { return false; }
};
#endif

SystemBeep::SystemBeep() = default;
SystemBeep::~SystemBeep() = default;

void SystemBeep::beep(int frequency, int milliseconds)
{
    if (HasWindowSystem()) {
        if (!m_tone)
            m_tone = std::make_unique<Tone>();
        // False when there is no output device, the mono 16-bit format is unsupported, or the sink
        // reports an error.
        if (!m_tone->play(frequency, milliseconds))
            QApplication::beep();
        return;
    }
    TerminalBell().beep(frequency, milliseconds);
}

} // namespace rw
