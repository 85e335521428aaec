#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace rw {

struct ProfileEntry
{
    QString key;
    QString value;
};

// One change of a batch: the key set to value, or removed when there is none.
struct ProfileEdit
{
    QString section;
    QString key;
    std::optional<QString> value;
};

// An initialisation file ("[section]" lines and "key=value" lines) with the
// semantics of the Windows profile functions:
//  - section and key names compare without regard to case; the first section
//    of a name and the first key of a name within it count;
//  - blanks around names and values are ignored, and a value enclosed in a
//    matching pair of double or single quotes loses the quotes;
//  - lines starting with ';' are comments; lines without '=' are kept but are
//    not keys;
//  - a missing (or unreadable) file, section or key gives the default.
// Every call opens the file, reads or rewrites it, and closes it; nothing is
// cached. A write changes only the line it concerns (or adds lines) and keeps
// every other byte of the file; it replaces the file atomically.
// The file is GBK with CR LF line ends; lines ended by LF alone or by CR
// alone are read as lines too and kept as they are (new lines get CR LF). A file that starts with a UTF-8
// byte order mark is read and written as UTF-8.
class ProfileFile
{
public:
    // A secret file (one that holds a password or its hash) is written
    // readable by its owner only (0600), and its folder is made the owner's
    // alone (0700) as well, every time it is written.
    enum class Privacy { Shared, Secret };

    explicit ProfileFile(QString path, Privacy privacy = Privacy::Shared);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The value must be an optional sign and decimal digits within int range;
    // anything else (empty, "12abc", "0x10") gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Key names of the section in file order (duplicates included).
    QStringList sectionKeys(const QString &section) const;
    // Keys and values of the section in file order (duplicates included).
    QList<ProfileEntry> readSection(const QString &section) const;

    // Writes throw rw::FileWriteError("Unable to write to <path>") when the
    // file cannot be read back or replaced (for example a missing folder).
    // Line breaks and NUL characters inside names and values become blanks,
    // so that one write never produces more than one key line.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // Removes the key's line; nothing happens when there is no such key.
    void deleteKey(const QString &section, const QString &key);
    // Makes all the changes, in order, with one write of the file: either
    // all of them land or none does.
    void apply(const QList<ProfileEdit> &edits);
    // Removes the section's header and every line up to the next section;
    // nothing happens when there is no such section.
    void eraseSection(const QString &section);

private:
    void save(const QByteArray &bytes) const;

    QString m_path;
    Privacy m_privacy;
};

} // namespace rw
