/*
 * Reads and writes the manual address list in the IpList section of a profile file, checks an
 * address before it joins the list, and builds and reads the "*.IP" text files. Keys are numbered
 * from IP1 up. Loading reads as many numbered keys as the section holds, and saving deletes that
 * many keys before it writes the new list.
 */
#include "config/manual_list.h"

#include "common/errors.h"
#include "storage/profile_file.h"

#include <QFile>

namespace rw {

namespace {

const QString kSection = QStringLiteral("IpList");

QString keyOf(int i)
{
    return QStringLiteral("IP") + QString::number(i);
}

} // namespace

QStringList LoadManualList(const QString &ipListFile)
{
    const ProfileFile file(ipListFile);
    // The count of keys decides how many are read, not their names. A section holding IP1 and IP3
    // reads IP1 and IP2, and IP2 falls back to the default.
    const int n = int(file.sectionKeys(kSection).size());
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << file.readString(kSection, keyOf(i), QStringLiteral("192.168.5.1")).trimmed();
    return list;
}

void SaveManualList(const QString &ipListFile, const QStringList &addresses)
{
    // One write of the file: a crash half-way leaves the old list whole.
    ProfileFile file(ipListFile);
    const int n = int(file.sectionKeys(kSection).size());
    QList<ProfileEdit> edits;
    // Deleting every old key first drops the tail when the list shrinks. With 5 keys saved and 3
    // addresses now, IP4 and IP5 go and IP1..IP3 are rewritten in the same apply.
    for (int i = 1; i <= n; ++i)
        edits.append({kSection, keyOf(i), std::nullopt});
    for (int i = 0; i < addresses.size(); ++i)
        edits.append({kSection, keyOf(i + 1), addresses.at(i).trimmed()});
    file.apply(edits);
}

QString CheckManualAddress(const QString &text, const QStringList &existing)
{
    const QString invalid = QStringLiteral("N_InvalidIPaddrReEnt");
    if (text.isEmpty() || !text.contains(QLatin1Char('.')))
        return invalid;
    const QString head = text.left(text.indexOf(QLatin1Char('.')));
    // The head is checked before the parts are counted, so "127.1" gets the loopback message, not
    // the invalid one.
    if (head == QLatin1String("127"))
        return QStringLiteral("N_InvalidIPNot127");
    bool ok = false;
    const int first = head.toInt(&ok);
    // A head of 0, or of 224 and above, is refused. A head that is not a number falls through to
    // the digit check below.
    if (ok && (first >= 224 || first == 0))
        return QStringLiteral("N_InvalidIPBg223");
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return invalid;
    for (const QString &p : octets) {
        // Digits only: toInt would also take blanks, a sign and anything
        // after a NUL character (a "*.IP" file may hold any bytes).
        bool digits = !p.isEmpty();
        for (const QChar c : p)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int v = p.toInt(&ok);
        if (!digits || !ok || v < 0 || v > 255)
            return invalid;
    }
    // The check compares the trimmed existing item with the untrimmed text, exactly and with case.
    for (const QString &e : existing)
        if (e.trimmed() == text)
            return QStringLiteral("N_IPRepeat");
    return {};
}

QString IpFileName(const QString &chosen)
{
    return chosen.endsWith(QLatin1String(".IP"), Qt::CaseSensitive) ? chosen : chosen + QStringLiteral(".IP");
}

QByteArray IpFileContents(const QStringList &addresses)
{
    QByteArray out;
    for (const QString &a : addresses)
        out += a.leftJustified(20, QLatin1Char(' ')).toLocal8Bit() + "\r\n";
    return out;
}

QStringList ReadIpFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    // Splitting a CRLF file on LF leaves a CR at the end of each line, and the trim below removes
    // it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break after the last line
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

} // namespace rw
