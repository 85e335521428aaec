// Feeds arbitrary datagrams to every decoder of received bytes.
//
// Besides the sanitizers' checks (no read past the datagram, no undefined
// behaviour) it checks the one promise all decoders make: a datagram reads
// exactly like the 512-byte zeroed receive buffer it would have been copied
// into. So each decoder must give the same result for the datagram and for
// its copy padded with zeros to 512 bytes (only the two length tests, "exactly
// 18" and "at least 48", may tell them apart).
//
// The same bytes also go through the frame builders as name text and as raw
// payload: a built frame must have its length, its trailer and a CRC that
// matches.

#include "common/errors.h"
#include "common/gbk.h"
#include "protocol/datagram_view.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rw;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_datagram: %s\n", what);
    std::abort();
}

template <typename T> void Same(const T &a, const T &b, const char *what)
{
    if (!(a == b))
        Fail(what);
}

void DecodeAll(QByteArrayView bytes)
{
    const DatagramView d(bytes);
    QByteArray buffer(bytes.first(qMin(bytes.size(), DatagramView::kBufferSize)).toByteArray());
    buffer.append(QByteArray(DatagramView::kBufferSize - buffer.size(), '\0'));
    const DatagramView padded(buffer);

    Same(ReplyCode(d), ReplyCode(padded), "ReplyCode");
    Same(FrameLengthOf(d), FrameLengthOf(padded), "FrameLengthOf");
    Same(ClassifyReply(d), ClassifyReply(padded), "ClassifyReply");
    Same(DecodeAnnouncement(d), DecodeAnnouncement(padded), "DecodeAnnouncement");
    Same(DecodeAck(d), DecodeAck(padded), "DecodeAck");
    Same(DecodeIoAlarmReport(d), DecodeIoAlarmReport(padded), "DecodeIoAlarmReport");
    Same(DecodePortMessageReport(d), DecodePortMessageReport(padded), "DecodePortMessageReport");
    Same(DecodeResetAck(d), DecodeResetAck(padded), "DecodeResetAck");

    if (const auto ack = DecodeMonitoringIpAck(d); ack && (d.size() != 18 || ack->size() != 17))
        Fail("DecodeMonitoringIpAck");

    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0));
    const auto status = DecodeSwitchStatus(d, when);
    if (d.size() >= kSwitchStatusMinSize)
        Same(status, DecodeSwitchStatus(padded, when), "DecodeSwitchStatus");
    if (status) {
        const qsizetype n = status->portStatus.size();
        if (n < 13 || n > 30 * 3 || status->rawStatus.size() > kStatusTextMax ||
            status->model.size() > kStatusTextMax)
            Fail("DecodeSwitchStatus field sizes");
    }
    SwitchModelMarkers none;
    none.eightPort.clear();
    none.twentyEightPort.clear();
    (void)DecodeSwitchStatus(d, when, none);
}

void CheckSealed(const QByteArray &frame, FrameLength length)
{
    const qsizetype l = qsizetype(length);
    if (frame.size() != l || quint8(frame[l - 1]) != kTrailerByte)
        Fail("frame length or trailer");
    QByteArray unsealed = frame;
    unsealed[l - 3] = '\0';
    unsealed[l - 2] = '\0';
    const quint16 crc = FrameCrc(unsealed);
    if (quint8(frame[l - 3]) != (crc >> 8) || quint8(frame[l - 2]) != (crc & 0xFF))
        Fail("frame CRC");
}

void BuildFrom(QByteArrayView bytes)
{
    const FrameTarget target{QStringLiteral("MAC0011223344AB"), QStringLiteral("11")};
    const QString text = fromGbk(bytes);
    for (FrameLength length : kFrameLengths) {
        try {
            CheckSealed(BuildNameFrame(length, target, text, text), length);
        } catch (const FrameError &) {
            // more than 21 bytes: refused, as it should be
        }
        try {
            CheckSealed(BuildFrame(0x10, 0x07, length, target, bytes), length);
        } catch (const FrameError &) {
            // longer than the frame can carry
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    DecodeAll(bytes);
    BuildFrom(bytes);
    return 0;
}
