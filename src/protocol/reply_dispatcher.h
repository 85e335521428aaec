#pragma once

#include <QByteArray>

namespace rw {

// Decides what each received datagram is and acts on it.
class ReplyDispatcher
{
public:
    // The single handler for every datagram the endpoint receives.
    void UDPUDPRead(const QByteArray &datagram);
};

} // namespace rw
