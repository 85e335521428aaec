#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace rw {

// GBK (code page 936), the code page of every text file the console writes
// and of the name bytes the devices carry.
//
// False when the system has no GBK converter (iconv without GBK): the
// programs refuse to start then, rather than write files in another code page.
bool GbkAvailable();

// Decoding never fails: each byte that does not start a valid GBK character
// becomes U+FFFD and decoding goes on with the next byte; a lead byte cut off
// at the end becomes one U+FFFD.
QString fromGbk(QByteArrayView bytes);

// Encoding never fails: a character that GBK cannot represent becomes '?',
// as the Windows conversion does with its default character.
QByteArray toGbk(QStringView text);

} // namespace rw
