// Feeds arbitrary bytes, as a file, to the profile file reader and writer
// (ProfileFile: the settings file sys/System.dt, sys/IpList.dt and the
// language files *.MUL are all read through it).
//
// Checks besides the sanitizers', for every section the file names:
//  - a key read is the first entry of that name (any case) in the section's
//    listing, the key list is the listing's keys, readInteger agrees with the
//    text, and the section name reads the same in another case and padded
//    with blanks;
//  - the same file with CR LF line ends, and with blank lines and a comment
//    after its end, reads the same;
//  - what is read, written into an empty file and read again gives the same
//    sections, keys and values (the values the format can carry: no blanks
//    at the ends, not enclosed in quotes, in the file's code page);
//  - writing a key's own value back, adding a key, adding a section, deleting
//    a key and erasing a section change nothing else: no other key of any
//    section, and the edited section only where the edit says.

#include "fuzz_common.h"

#include "common/errors.h"
#include "common/gbk.h"
#include "storage/profile_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace rw;

constexpr int kMaxSections = 12;    // sections looked at per input
constexpr int kMaxKeyReads = 8;     // keys read one by one per section
const QByteArray kBom("\xEF\xBB\xBF");

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_profile: %s\n", what);
    std::abort();
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString Decode(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : fromGbk(bytes);
}

QByteArray Encode(const QString &text, bool utf8)
{
    return utf8 ? text.toUtf8() : toGbk(text);
}

// The section names the file's header lines give, the first spelling of each
// (names compare without case).
QStringList SectionNames(const QByteArray &bytes, bool utf8)
{
    QStringList names;
    qsizetype pos = utf8 ? kBom.size() : 0;
    while (pos < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0)
            lf = bytes.size();
        const QString line = Decode(QByteArrayView(bytes).sliced(pos, lf - pos), utf8);
        pos = lf + 1;
        qsizetype s = 0;
        while (s < line.size() && IsBlank(line[s]))
            ++s;
        if (s >= line.size() || line[s] != u'[')
            continue;
        const qsizetype close = line.indexOf(u']', s + 1);
        if (close < 0)
            continue;
        const QString name = line.mid(s + 1, close - s - 1).trimmed();
        bool known = false;
        for (const QString &n : std::as_const(names))
            known = known || SameName(n, name);
        if (!known)
            names << name;
    }
    return names;
}

bool SameEntries(const QList<ProfileEntry> &a, const QList<ProfileEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

using Snapshot = QList<QList<ProfileEntry>>; // per name of `names`

bool SameSnapshot(const Snapshot &a, const Snapshot &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameEntries(a[i], b[i]))
            return false;
    return true;
}

Snapshot Read(const QString &path, const QStringList &names)
{
    Snapshot s;
    const ProfileFile file(path);
    for (const QString &n : names)
        s << file.readSection(n);
    return s;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail("cannot write the test file");
}

std::optional<int> DecimalInt(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
        v = v * 10 + (text[k].unicode() - u'0');
        if (v > qint64(1) << 32)
            return std::nullopt;
    }
    if (text[0] == u'-')
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return int(v);
}

void CheckReads(const QString &path, const QStringList &names, const Snapshot &snap)
{
    const ProfileFile file(path);
    const QString missing = QStringLiteral("\x01missing");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QList<ProfileEntry> &entries = snap[i];
        QStringList keys;
        for (const ProfileEntry &e : entries)
            keys << e.key;
        if (file.sectionKeys(names[i]) != keys)
            Fail("the key list is not the listing's keys");
        if (!SameEntries(file.readSection(QStringLiteral(" \t") + rwfuzz::SwapAsciiCase(names[i]) + QStringLiteral(" ")),
                         entries))
            Fail("a section name in another case or padded with blanks reads differently");
        for (qsizetype k = 0; k < entries.size() && k < kMaxKeyReads; ++k) {
            const ProfileEntry *first = nullptr;
            for (const ProfileEntry &e : entries)
                if (!first && SameName(e.key, entries[k].key))
                    first = &e;
            if (file.readString(names[i], entries[k].key, missing) != first->value)
                Fail("a key reads other than its first entry");
            const std::optional<int> n = DecimalInt(first->value);
            if (file.readInteger(names[i], entries[k].key, 7) != (n ? *n : 7) ||
                file.readInteger(names[i], entries[k].key, -9) != (n ? *n : -9))
                Fail("readInteger disagrees with the text");
        }
    }
}

QByteArray WithCrLf(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

// A value the writer stores as it is, so that it reads back unchanged.
bool Carried(const QString &text, bool utf8, bool isValue)
{
    if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
        return false;
    if (!text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back())))
        return false;
    if (!isValue && text != text.trimmed())
        return false;
    if (isValue && text.size() >= 2 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\''))
        return false;
    return Decode(Encode(text, utf8), utf8) == text;
}

QString FreshName(const QString &stem, const QStringList &taken)
{
    QString name = stem;
    for (int i = 0;; ++i) {
        bool used = false;
        for (const QString &t : taken)
            used = used || SameName(t, name);
        if (!used)
            return name;
        name = stem + QString::number(i);
    }
}

void ExpectUnchanged(const Snapshot &before, const Snapshot &after, qsizetype except, const char *what)
{
    for (qsizetype i = 0; i < before.size(); ++i)
        if (i != except && !SameEntries(before[i], after[i]))
            Fail(what);
}

QString FilePath(const char *name)
{
    return rwfuzz::ScratchDir().filePath(QString::fromLatin1(name));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!rwfuzz::ScratchDir().isValid())
        Fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool utf8 = bytes.startsWith(kBom);
    const QString path = FilePath("input.ini");
    WriteFile(path, bytes);

    const QStringList allNames = SectionNames(bytes, utf8);
    const QStringList names = allNames.mid(0, kMaxSections);
    const Snapshot snap = Read(path, names);
    CheckReads(path, names, snap);

    // Line ends and what follows the last line do not matter.
    const QString padded = FilePath("padded.ini");
    WriteFile(padded, WithCrLf(bytes) + "\r\n\r\n; the end\r\n");
    if (!SameSnapshot(Read(padded, names), snap))
        Fail("CR LF line ends or a comment at the end change what is read");

    // Read, written into an empty file in the same code page, read again.
    QList<ProfileEdit> edits;
    QList<QList<ProfileEntry>> carried;
    QStringList carriedNames;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!Carried(names[i], utf8, false) || names[i].contains(u']'))
            continue;
        QList<ProfileEntry> kept;
        for (qsizetype k = 0; k < snap[i].size(); ++k) {
            const ProfileEntry &e = snap[i][k];
            bool seen = false; // only the first entry of a name is read
            for (qsizetype j = 0; j < k; ++j)
                seen = seen || SameName(snap[i][j].key, e.key);
            // A key line that starts like a header would read as one.
            if (seen || !Carried(e.key, utf8, false) || !Carried(e.value, utf8, true) || e.key.startsWith(u'[') ||
                e.key.startsWith(u';'))
                continue;
            kept << e;
            edits.append({names[i], e.key, e.value});
        }
        carried << kept;
        carriedNames << names[i];
    }
    const QString copy = FilePath("copy.ini");
    QFile::remove(copy);
    if (utf8)
        WriteFile(copy, kBom);
    try {
        ProfileFile(copy).apply(edits);
    } catch (const FileWriteError &) {
        Fail("cannot write the copy");
    }
    const Snapshot again = Read(copy, carriedNames);
    for (qsizetype i = 0; i < carriedNames.size(); ++i)
        if (!SameEntries(again[i], carried[i]))
            Fail("what was read does not read back after writing it");

    // Edits on the file itself touch only what they name.
    ProfileFile file(path);
    try {
        for (qsizetype i = 0; i < carriedNames.size(); ++i) {
            if (carried[i].isEmpty())
                continue;
            const qsizetype at = names.indexOf(carriedNames[i]);
            const ProfileEntry e = carried[i].front();
            file.writeString(names[at], e.key, e.value);
            ExpectUnchanged(snap, Read(path, names), -1, "writing a key's own value changed the file's keys");

            QStringList keys;
            for (const ProfileEntry &x : snap[at])
                keys << x.key;
            const QString key = FreshName(QStringLiteral("NewKey"), keys);
            file.writeString(names[at], key, QStringLiteral("new value"));
            const Snapshot added = Read(path, names);
            ExpectUnchanged(snap, added, at, "adding a key changed another section");
            if (!SameEntries(added[at], snap[at] + QList<ProfileEntry>{{key, QStringLiteral("new value")}}))
                Fail("an added key is not the section's last entry");
            file.deleteKey(names[at], key);
            ExpectUnchanged(snap, Read(path, names), -1, "deleting an added key left a trace");

            file.deleteKey(names[at], e.key);
            const Snapshot deleted = Read(path, names);
            ExpectUnchanged(snap, deleted, at, "deleting a key changed another section");
            QList<ProfileEntry> expected = snap[at];
            for (qsizetype k = 0; k < expected.size(); ++k)
                if (SameName(expected[k].key, e.key)) {
                    expected.removeAt(k);
                    break;
                }
            if (!SameEntries(deleted[at], expected))
                Fail("deleting a key did more than remove its first entry");
            break;
        }

        WriteFile(path, bytes);
        const QString section = FreshName(QStringLiteral("New Section"), allNames);
        file.writeString(section, QStringLiteral("Key"), QStringLiteral("Value"));
        ExpectUnchanged(snap, Read(path, names), -1, "adding a section changed the others");
        if (!SameEntries(file.readSection(section), {{QStringLiteral("Key"), QStringLiteral("Value")}}))
            Fail("an added section does not read back");

        // Writes name sections with line breaks and NULs made blanks (the
        // console's own names have none), so one without them is erased.
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].contains(u'\r') || names[i].contains(u'\n') || names[i].contains(QChar(0)))
                continue;
            WriteFile(path, bytes);
            file.eraseSection(names[i]);
            ExpectUnchanged(snap, Read(path, names), i, "erasing a section changed the others");
            break;
        }
    } catch (const FileWriteError &) {
        Fail("a write failed");
    }
    return 0;
}
