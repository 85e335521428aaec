#pragma once

// The manual device list: addresses searched directly besides the broadcast,
// kept in sys/IpList.dt (section "IpList", keys IP1, IP2, ...) and in "*.IP"
// files (one address per line, padded with blanks to 20 characters).

#include <QString>
#include <QStringList>

namespace rw {

// n = the number of keys in section "IpList"; the values of IP1..IPn,
// trimmed, "192.168.5.1" for a missing key.
QStringList LoadManualList(const QString &ipListFile);

// Deletes the keys IP1..IPn (n = the keys now in the section) and writes
// IP1..IPm with the trimmed addresses, all in one write of the file.
void SaveManualList(const QString &ipListFile, const QStringList &addresses);

// Why an address typed or picked for the list is refused: the catalog id of
// the message, or empty when it is accepted. existing: the list's items.
// Duplicates give "N_IPRepeat" (shown followed by "N_PlsReEnter").
QString CheckManualAddress(const QString &text, const QStringList &existing);

// "*.IP" files. The save name gets ".IP" appended unless it already ends in
// exactly ".IP". Lines are the addresses padded to 20 characters, CRLF ended.
QString IpFileName(const QString &chosen);
QByteArray IpFileContents(const QStringList &addresses);
// Every line of the file, trimmed, in order (empty lines included, no
// checks). Throws rw::Error when it cannot be read.
QStringList ReadIpFile(const QString &path);

} // namespace rw
