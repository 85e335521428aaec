#include "common/gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace rw {

namespace {

// One pair of conversion handles per thread: opening a converter costs more
// than converting a typical line, and profile files convert line by line.
class Converters
{
public:
    Converters() : m_toGbk(iconv_open("GBK", "UTF-8")), m_fromGbk(iconv_open("UTF-8", "GBK")) {}
    ~Converters()
    {
        if (m_toGbk != invalid())
            iconv_close(m_toGbk);
        if (m_fromGbk != invalid())
            iconv_close(m_fromGbk);
    }
    Converters(const Converters &) = delete;
    Converters &operator=(const Converters &) = delete;

    iconv_t toGbk() const { return m_toGbk; }
    iconv_t fromGbk() const { return m_fromGbk; }
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    iconv_t m_toGbk;
    iconv_t m_fromGbk;
};

Converters &converters()
{
    thread_local Converters c;
    return c;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence that starts with this byte (1 for anything odd,
// so that skipping always advances).
qsizetype utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

// Runs the converter over the input. On a byte sequence it cannot convert it
// appends `replacement` and skips `skip(position)` bytes of input.
template <typename Skip>
QByteArray convert(iconv_t cd, QByteArrayView input, QByteArrayView replacement, Skip skip)
{
    QByteArray out;
    out.resize(input.size() * 2 + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // start from the initial state

    char *in = const_cast<char *>(input.data());
    size_t inLeft = size_t(input.size());
    size_t used = 0;
    while (inLeft > 0) {
        char *outPtr = out.data() + used;
        size_t outLeft = size_t(out.size()) - used;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = size_t(outPtr - out.data());
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (a bad sequence) or EINVAL (cut off at the end): replace and
        // move on; anything else would loop, so treat it the same way.
        const size_t n = std::min(inLeft, size_t(skip(static_cast<unsigned char>(*in))));
        if (size_t(out.size()) - used < size_t(replacement.size()))
            out.resize(out.size() * 2 + replacement.size());
        std::copy(replacement.begin(), replacement.end(), out.data() + used);
        used += size_t(replacement.size());
        in += n;
        inLeft -= n;
    }
    out.resize(qsizetype(used));
    return out;
}

} // namespace

bool GbkAvailable()
{
    const Converters &c = converters();
    return c.toGbk() != Converters::invalid() && c.fromGbk() != Converters::invalid();
}

QString fromGbk(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    iconv_t cd = converters().fromGbk();
    if (cd == Converters::invalid())
        return QString::fromLatin1(bytes); // no GBK converter installed: keep what is readable
    static const QByteArray replacement = QStringLiteral("\uFFFD").toUtf8();
    return QString::fromUtf8(convert(cd, bytes, replacement, [](unsigned char) { return 1; }));
}

QByteArray toGbk(QStringView text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = converters().toGbk();
    if (cd == Converters::invalid())
        return utf8;
    return convert(cd, utf8, "?", utf8SequenceLength);
}

} // namespace rw
