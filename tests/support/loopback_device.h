#pragma once

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <vector>

namespace rwtest {

// A switch on loopback for search tests: records each datagram with the
// address it was sent to (broadcast or unicast) and answers search frames of
// type 11 with one announcement (MAC 00-1E-C0-AA-BB-CC, 127.0.1.5/8, "SW9"),
// or one for each MAC it is given, sent to 127.0.0.1 only. It binds the wildcard address to see broadcasts but
// never sends anywhere but loopback.
class LoopbackDevice
{
public:
    struct Received
    {
        QString destination;
        QByteArray bytes;
        QString sender;
    };
    QUdpSocket socket;
    std::vector<Received> got;
    bool answer = true;
    // The devices it answers as, by the last byte of their MAC.
    std::vector<quint8> macs{0xCC};

    bool open()
    {
        if (!socket.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress))
            return false;
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                got.push_back({d.destinationAddress().toString(), d.data(), d.senderAddress().toString()});
                if (answer && d.data().size() > 5 && quint8(d.data().at(5)) == 0x11)
                    for (const quint8 mac : macs)
                        socket.writeDatagram(announcement(mac), QHostAddress::LocalHost, d.senderPort());
            }
        });
        return true;
    }
    quint16 port() const { return socket.localPort(); }

    static QByteArray announcement(quint8 macLast = 0xCC)
    {
        QByteArray a(244, '\0');
        const QByteArray head = QByteArray::fromHex("7F100400F411");
        a.replace(0, head.size(), head);
        const QByteArray fields = QByteArray::fromHex("13001EC0AABBCC7F000105FF000000");
        a.replace(71, fields.size(), fields);
        a[77] = char(macLast);
        a.replace(90, 3, "SW9");
        return a;
    }
};

} // namespace rwtest
