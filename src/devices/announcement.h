#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace rw {

// A text of at most N characters: a longer text is cut to N on assignment,
// the way the fixed-width announcement fields hold it.
template <int N> class ShortText
{
public:
    static constexpr int kMaxLength = N;

    ShortText() = default;
    ShortText(const QString &text) : m_text(cut(text)) {}
    ShortText(const char *text) : m_text(cut(QString::fromUtf8(text))) {}
    ShortText &operator=(const QString &text)
    {
        m_text = cut(text);
        return *this;
    }
    ShortText &operator=(const char *text) { return *this = QString::fromUtf8(text); }

    const QString &text() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool operator==(const ShortText &) const = default;

private:
    static QString cut(const QString &text)
    {
        if (text.size() <= N)
            return text;
        // Never keep half of a surrogate pair.
        const int n = text.at(N - 1).isHighSurrogate() ? N - 1 : N;
        return text.left(n);
    }

    QString m_text;
};

// One ring entry of an announcement: the ring id and type and the device's
// two ports of that ring, each with the neighbour's port number ("His") and
// the neighbour's device key.
struct AnnouncedRingEntry
{
    ShortText<6> rid;
    ShortText<6> rtp;
    ShortText<6> firstPort;
    ShortText<32> firstHisPort;
    ShortText<32> firstDevice;
    ShortText<6> secondPort;
    ShortText<32> secondHisPort;
    ShortText<32> secondDevice;
};

// A freshly announced device as the reply dispatcher hands it to the
// registry: fixed-width texts plus the address as a number.
struct AnnouncementRecord
{
    static constexpr int kRingEntries = 6;

    ShortText<32> name;
    ShortText<32> deviceKey; // "MAC" + twelve upper-case hex digits
    ShortText<32> ip;
    ShortText<32> dType;
    ShortText<32> subnetMask;
    ShortText<32> gateway;
    ShortText<32> location;
    ShortText<6> ringNum;
    std::array<AnnouncedRingEntry, kRingEntries> entries; // entries[0] is entry 1
    quint32 addressNumber = 0;                            // first octet most significant
    ShortText<30> tab;
};

} // namespace rw
