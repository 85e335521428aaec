#pragma once

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <vector>

namespace rwtest {

// A switch on loopback for search tests: records each datagram with the
// address it was sent to (broadcast or unicast) and answers search frames of
// type 11 with one announcement (MAC 00-1E-C0-AA-BB-CC, 127.0.1.5/8, "SW9")
// sent to 127.0.0.1 only. It binds the wildcard address to see broadcasts but
// never sends anywhere but loopback.
class LoopbackDevice
{
public:
    struct Received
    {
        QString destination;
        QByteArray bytes;
    };
    QUdpSocket socket;
    std::vector<Received> got;
    bool answer = true;

    bool open()
    {
        if (!socket.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress))
            return false;
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                got.push_back({d.destinationAddress().toString(), d.data()});
                if (answer && d.data().size() > 5 && quint8(d.data().at(5)) == 0x11)
                    socket.writeDatagram(announcement(), QHostAddress::LocalHost, d.senderPort());
            }
        });
        return true;
    }
    quint16 port() const { return socket.localPort(); }

    static QByteArray announcement()
    {
        QByteArray a(244, '\0');
        const QByteArray head = QByteArray::fromHex("7F100400F411");
        a.replace(0, head.size(), head);
        const QByteArray fields = QByteArray::fromHex("13001EC0AABBCC7F000105FF000000");
        a.replace(71, fields.size(), fields);
        a.replace(90, 3, "SW9");
        return a;
    }
};

} // namespace rwtest
