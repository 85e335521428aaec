#include "protocol/reply_dispatcher.h"

namespace rw {

void ReplyDispatcher::UDPUDPRead(const QByteArray &datagram)
{
    Q_UNUSED(datagram);
}

} // namespace rw
