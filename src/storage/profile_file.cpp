#include "storage/profile_file.h"

#include "common/errors.h"
#include "common/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <optional>

namespace rw {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kLineEnd("\r\n");

enum class Encoding { Gbk, Utf8 };

// The whole file as bytes. Positions below are byte offsets into `bytes`.
// Splitting on the ASCII bytes '\n', '=', ';' and blanks is safe in GBK: the
// second byte of a GBK character is never below 0x40. ']' can be one, so
// section headers are decoded before their closing bracket is looked for.
struct Document
{
    QByteArray bytes;
    Encoding encoding = Encoding::Gbk;
    qsizetype bodyStart = 0; // first byte after a byte order mark

    QString decode(qsizetype begin, qsizetype end) const
    {
        const QByteArrayView view(bytes.constData() + begin, end - begin);
        return encoding == Encoding::Utf8 ? QString::fromUtf8(view) : fromGbk(view);
    }
    QByteArray encode(const QString &text) const
    {
        return encoding == Encoding::Utf8 ? text.toUtf8() : toGbk(text);
    }
};

Document makeDocument(QByteArray bytes)
{
    Document doc;
    doc.bytes = std::move(bytes);
    if (doc.bytes.startsWith(kUtf8Bom)) {
        doc.encoding = Encoding::Utf8;
        doc.bodyStart = kUtf8Bom.size();
    }
    return doc;
}

QString writeErrorText(const QString &path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}

std::optional<Document> loadForReading(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return makeDocument(file.readAll());
}

// A write must never drop the keys it does not touch, so a file that exists
// but cannot be read is not overwritten.
Document loadForWriting(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw FileWriteError(writeErrorText(path));
    return makeDocument(file.readAll());
}

// Always through a temporary file and a rename: a write that fails half-way
// (a full disk, a folder that takes no new file) leaves the old file whole.
// Unbuffered, so a short write is seen here: a buffered QSaveFile loses it in
// its flush and commits a cut file. A secret file gets its mode before the
// rename, so it is never readable by others, not even for a moment.
void saveDocument(const QString &path, const QByteArray &bytes, bool secret)
{
    if (secret) {
        // Best effort: a folder of someone else's keeps its mode, the file
        // is private all the same.
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        (secret && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw FileWriteError(writeErrorText(path));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

struct Line
{
    qsizetype begin; // first byte
    qsizetype end;   // end of the content, ahead of its line end
    qsizetype next;  // first byte of the following line
};

// A line ends at CR LF, LF or a lone CR (files from old Macs), so that a
// file of any of them is read line by line.
Line lineAt(const QByteArray &bytes, qsizetype pos)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = pos; i < size; ++i) {
        if (data[i] == '\n')
            return {pos, i, i + 1};
        if (data[i] == '\r')
            return {pos, i, i + 1 < size && data[i + 1] == '\n' ? i + 2 : i + 1};
    }
    return {pos, size, size};
}

qsizetype skipBlanks(const QByteArray &bytes, qsizetype pos, qsizetype end)
{
    while (pos < end && isBlank(bytes[pos]))
        ++pos;
    return pos;
}

qsizetype trimBlanksBack(const QByteArray &bytes, qsizetype begin, qsizetype end)
{
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return end;
}

// True when the line is "[name]" (blanks allowed around it); sets the name.
bool sectionHeader(const Document &doc, const Line &line, QString *name)
{
    const qsizetype s = skipBlanks(doc.bytes, line.begin, line.end);
    if (s >= line.end || doc.bytes[s] != '[')
        return false;
    if (!std::memchr(doc.bytes.constData() + s + 1, ']', size_t(line.end - s - 1)))
        return false;
    const QString text = doc.decode(s + 1, line.end);
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false; // the byte was the second half of a character
    *name = text.left(close).trimmed();
    return true;
}

struct SectionSpan
{
    qsizetype headerBegin = -1;
    qsizetype bodyBegin = 0; // first line after the header
    qsizetype bodyEnd = 0;   // start of the next header line, or the end of the file
    bool found() const { return headerBegin >= 0; }
};

SectionSpan findSection(const Document &doc, const QString &name)
{
    SectionSpan span;
    QString header;
    for (qsizetype pos = doc.bodyStart; pos < doc.bytes.size();) {
        const Line line = lineAt(doc.bytes, pos);
        if (sectionHeader(doc, line, &header)) {
            if (span.found()) {
                span.bodyEnd = line.begin;
                return span;
            }
            if (sameName(header, name)) {
                span.headerBegin = line.begin;
                span.bodyBegin = line.next;
            }
        }
        pos = line.next;
    }
    span.bodyEnd = doc.bytes.size();
    return span;
}

struct KeyLine
{
    Line line;
    qsizetype keyBegin = 0;
    qsizetype keyEnd = 0;
    qsizetype valueBegin = 0; // without blanks and enclosing quotes
    qsizetype valueEnd = 0;
};

bool keyLine(const Document &doc, const Line &line, KeyLine *out)
{
    const QByteArray &b = doc.bytes;
    const qsizetype s = skipBlanks(b, line.begin, line.end);
    if (s >= line.end || b[s] == ';')
        return false;
    const void *eq = std::memchr(b.constData() + s, '=', size_t(line.end - s));
    if (!eq)
        return false;
    const qsizetype eqPos = static_cast<const char *>(eq) - b.constData();
    const qsizetype keyEnd = trimBlanksBack(b, s, eqPos);
    if (keyEnd == s)
        return false;
    qsizetype vb = skipBlanks(b, eqPos + 1, line.end);
    qsizetype ve = trimBlanksBack(b, vb, line.end);
    if (ve - vb >= 2 && b[vb] == b[ve - 1] && (b[vb] == '"' || b[vb] == '\'')) {
        ++vb;
        --ve;
    }
    *out = {line, s, keyEnd, vb, ve};
    return true;
}

// Calls f for each key line of the section until f returns true.
template <typename F> void forEachKey(const Document &doc, const SectionSpan &span, F &&f)
{
    KeyLine key;
    for (qsizetype pos = span.bodyBegin; pos < span.bodyEnd;) {
        const Line line = lineAt(doc.bytes, pos);
        if (keyLine(doc, line, &key) && f(key))
            return;
        pos = line.next;
    }
}

std::optional<KeyLine> findKey(const Document &doc, const SectionSpan &span, const QString &name)
{
    std::optional<KeyLine> found;
    forEachKey(doc, span, [&](const KeyLine &key) {
        if (!sameName(doc.decode(key.keyBegin, key.keyEnd), name))
            return false;
        found = key;
        return true;
    });
    return found;
}

// A key name as the file's key lines are read: without the blanks around it
// (and line breaks), but keeping any other space, such as an ideographic
// one, which the file keeps in the name too. QString::trimmed would
// take those off and never find the key that readSection lists.
QString keyName(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull())
            c = QLatin1Char(' ');
    return text;
}

bool isDecimalInteger(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        i = 1;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

ProfileFile::ProfileFile(QString path, Privacy privacy) : m_path(std::move(path)), m_privacy(privacy) {}

void ProfileFile::save(const QByteArray &bytes) const
{
    saveDocument(m_path, bytes, m_privacy == Privacy::Secret);
}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<Document> doc = loadForReading(m_path);
    if (!doc)
        return defaultValue;
    const SectionSpan span = findSection(*doc, section.trimmed());
    if (!span.found())
        return defaultValue;
    const std::optional<KeyLine> line = findKey(*doc, span, keyName(key));
    return line ? doc->decode(line->valueBegin, line->valueEnd) : defaultValue;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = readString(section, key);
    if (!isDecimalInteger(text))
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QStringList ProfileFile::sectionKeys(const QString &section) const
{
    QStringList keys;
    for (const ProfileEntry &entry : readSection(section))
        keys << entry.key;
    return keys;
}

QList<ProfileEntry> ProfileFile::readSection(const QString &section) const
{
    QList<ProfileEntry> entries;
    const std::optional<Document> doc = loadForReading(m_path);
    if (!doc)
        return entries;
    const SectionSpan span = findSection(*doc, section.trimmed());
    if (!span.found())
        return entries;
    forEachKey(*doc, span, [&](const KeyLine &key) {
        entries.append({doc->decode(key.keyBegin, key.keyEnd), doc->decode(key.valueBegin, key.valueEnd)});
        return false;
    });
    return entries;
}

namespace {

// The file's bytes with the key set to value (the key and, when needed, its
// section added).
QByteArray withValue(const Document &doc, const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = oneLine(section).trimmed();
    const QString name = keyName(oneLine(key));
    const QByteArray &b = doc.bytes;
    const QByteArray encodedValue = doc.encode(oneLine(value));
    const QByteArray newKeyLine = doc.encode(name) + '=' + encodedValue;

    const SectionSpan span = findSection(doc, sectionName);
    if (!span.found()) {
        QByteArray out = b;
        if (out.size() > doc.bodyStart && !out.endsWith('\n') && !out.endsWith('\r'))
            out += kLineEnd;
        return out + '[' + doc.encode(sectionName) + ']' + kLineEnd + newKeyLine + kLineEnd;
    }
    if (const std::optional<KeyLine> line = findKey(doc, span, name)) {
        // Keep the key as it is spelled in the file and the line's own ending.
        return b.left(line->keyEnd) + '=' + encodedValue + b.mid(line->line.end);
    }
    // New keys go after the section's last key (or its header), so that
    // blank lines and comments ahead of the next section stay there.
    qsizetype insertAt = span.bodyBegin;
    forEachKey(doc, span, [&](const KeyLine &k) {
        insertAt = k.line.next;
        return false;
    });
    const bool needsBreak = b[insertAt - 1] != '\n' && b[insertAt - 1] != '\r';
    return b.left(insertAt) + (needsBreak ? kLineEnd : QByteArray()) + newKeyLine + kLineEnd + b.mid(insertAt);
}

// The file's bytes without the key's line; unchanged when there is none.
QByteArray withoutKey(const Document &doc, const QString &section, const QString &key)
{
    const SectionSpan span = findSection(doc, oneLine(section).trimmed());
    if (!span.found())
        return doc.bytes;
    const std::optional<KeyLine> line = findKey(doc, span, keyName(oneLine(key)));
    if (!line)
        return doc.bytes;
    return doc.bytes.left(line->line.begin) + doc.bytes.mid(line->line.next);
}

} // namespace

void ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    save(withValue(loadForWriting(m_path), section, key, value));
}

void ProfileFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::deleteKey(const QString &section, const QString &key)
{
    if (!QFile::exists(m_path))
        return;
    const Document doc = loadForWriting(m_path);
    const QByteArray out = withoutKey(doc, section, key);
    if (out.size() != doc.bytes.size())
        save(out);
}

void ProfileFile::apply(const QList<ProfileEdit> &edits)
{
    Document doc = loadForWriting(m_path);
    for (const ProfileEdit &e : edits)
        doc = makeDocument(e.value ? withValue(doc, e.section, e.key, *e.value)
                                   : withoutKey(doc, e.section, e.key));
    save(doc.bytes);
}

void ProfileFile::eraseSection(const QString &section)
{
    if (!QFile::exists(m_path))
        return;
    const Document doc = loadForWriting(m_path);
    const SectionSpan span = findSection(doc, oneLine(section).trimmed());
    if (!span.found())
        return;
    save(doc.bytes.left(span.headerBegin) + doc.bytes.mid(span.bodyEnd));
}

} // namespace rw
