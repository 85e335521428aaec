/*
 * Checks rw::ProfileFile, an INI-style reader and writer, on files in a temporary folder. Each
 * test writes exact bytes, opens a fresh ProfileFile on the path, and compares either what it
 * reads or the exact bytes left on disk. The cases cover the lookup rules: names that ignore case
 * and are trimmed, quotes, the first duplicate and the first matching section. They also cover
 * strict decimal integers, edits that touch only their own line and keep its line end, GBK by
 * default but UTF-8 after a BOM, failed writes that throw FileWriteError and keep the old file,
 * batches, random bytes and a 10 MB file.
 */
#include "common/errors.h"
#include "common/gbk.h"
#include "storage/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {

// Byte strings from literals that may hold NUL bytes.
template <size_t N> QByteArray bytes(const char (&literal)[N])
{
    // N counts the literal's closing NUL, so N - 1 drops it. Embedded NULs stay, where the const
    // char* constructor would stop at the first one.
    return QByteArray(literal, N - 1);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // ASSERT_* here only returns from writeBytes, so a failed write still lets the caller go on.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Test names from case texts: letters and digits kept, the rest '_'.
std::string caseName(size_t index, const QString &text)
{
    // The index keeps names unique when non-ASCII text turns into underscores. For example, case
    // 15, "设备_名称", becomes "15______".
    std::string name = std::to_string(index) + "_";
    for (QChar c : text)
        name += (c.unicode() < 0x80 && c.isLetterOrNumber()) ? char(c.unicode()) : '_';
    return name;
}

class ProfileFileTest : public testing::Test
{
protected:
    // System.dt is the default file name.
    QString path(const QString &name = QStringLiteral("System.dt")) const { return m_dir.filePath(name); }
    // A new ProfileFile is built on each call, so every use sees the current bytes on disk.
    rw::ProfileFile file() const { return rw::ProfileFile(path()); }
    void given(const QByteArray &bytes) { writeBytes(path(), bytes); }
    QByteArray onDisk() const { return readBytes(path()); }

private:
    // The folder and everything in it are removed when the test ends.
    QTemporaryDir m_dir;
};

// One hand-edited file read through every lookup rule.
const QByteArray kHandEdited = "; settings key=value in a comment\r\n"
                               "[sys]\r\n"
                               "MainCaption=Raduvedov_AD\r\n"
                               "  Spaced Key  =   spaced value   \r\n"
                               "Quoted=\"  quoted  \"\r\n"
                               "Single='x'\r\n"
                               "Half=\"open\r\n"
                               "Empty=\r\n"
                               "Dup=first\r\n"
                               "Dup=second\r\n"
                               "line without equals\r\n"
                               "=no name\r\n"
                               "Inner=a=b\r\n"
                               "[SYS]\r\n"
                               "Other=from the second section\r\n"
                               "[ Lang ]\n"
                               "LangID=1\n"
                               "[AutoSave]\r\n"
                               "HH=12\r\n"
                               "Neg=-5\r\n"
                               "Plus=+7\r\n"
                               "Junk=12abc\r\n"
                               "Hex=0x10\r\n"
                               "Big=99999999999\r\n"
                               "Blank=\r\n"
                               "Padded=  42  \r\n"
                               "Fraction=1.5\r\n"
                               "Sign=-\r\n"
                               "[\xC9\xE8\xB1\xB8]\r\n"                // [设备]
                               "\xC3\xFB\xB3\xC6=\xD6\xD0\xCE\xC4\r\n" // 名称=中文
                               "[\x81\x5D]\r\n"                        // [乚]: second byte is ']'
                               "k=trail\r\n"
                               "[last]\r\n"
                               "NoBreak=end";

// One readString call on kHandEdited, with the value it must return.
struct StringCase
{
    const char *section;
    const char *key;
    const char *defaultValue;
    QString expected;
};

class ProfileReadString : public ProfileFileTest, public testing::WithParamInterface<StringCase>
{
};

TEST_P(ProfileReadString, FollowsTheLookupRules)
{
    given(kHandEdited);
    const StringCase &c = GetParam();
    // Sections and keys arrive as UTF-8 literals, converted to QString here.
    EXPECT_EQ(file().readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                QString::fromUtf8(c.defaultValue)),
              c.expected);
}

// Names ignore case, and blanks around keys, values and header names are trimmed: "[ Lang ]"
// answers to "lang". Double quotes around a value are stripped with the blanks inside kept; 'x'
// loses its single quotes; a lone opening quote stays. "Dup" gives its first value, and "Inner"
// splits at the first '='. "Other" falls back to the default because only the first section named
// sys is searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadString,
    testing::Values(StringCase{"sys", "MainCaption", "d", "Raduvedov_AD"},
                    StringCase{"SYS", "maincaption", "d", "Raduvedov_AD"},
                    StringCase{"Sys", "MAINCAPTION", "d", "Raduvedov_AD"},
                    StringCase{"sys", "spaced key", "d", "spaced value"},
                    StringCase{"sys", "Quoted", "d", "  quoted  "}, StringCase{"sys", "Single", "d", "x"},
                    StringCase{"sys", "Half", "d", "\"open"}, StringCase{"sys", "Empty", "d", ""},
                    StringCase{"sys", "Dup", "d", "first"}, StringCase{"sys", "Inner", "d", "a=b"},
                    StringCase{"sys", "Other", "d", "d"}, StringCase{"sys", "line without equals", "d", "d"},
                    StringCase{"sys", "missing", "d", "d"}, StringCase{"nosuch", "MainCaption", "d", "d"},
                    StringCase{"lang", "LangID", "d", "1"}, StringCase{"设备", "名称", "d", "中文"},
                    StringCase{"乚", "k", "d", "trail"}, StringCase{"last", "NoBreak", "d", "end"}),
    [](const testing::TestParamInfo<StringCase> &info) {
        // "[\x81\x5D]" has ']' as the second byte of a GBK character, yet is read as the section
        // 乚; "NoBreak" is found on a last line that has no line end.
        return caseName(info.index,
                        QString::fromUtf8(info.param.section) + '_' + QString::fromUtf8(info.param.key));
    });

struct IntegerCase
{
    const char *key;
    int expected;
};

class ProfileReadInteger : public ProfileFileTest, public testing::WithParamInterface<IntegerCase>
{
};

// Every key is read from autosave, spelled in lower case, with 3 as the default.
TEST_P(ProfileReadInteger, OnlyAWholeDecimalNumberCounts)
{
    given(kHandEdited);
    EXPECT_EQ(file().readInteger(QStringLiteral("autosave"), QString::fromUtf8(GetParam().key), 3),
              GetParam().expected);
}

// Only an optional sign and decimal digits, with blanks around them, count as a number, so "+7"
// and "  42  " are read. "12abc", "0x10", "1.5", a lone "-" and a blank value all give the
// default. So does 99999999999, which exceeds 2147483647, the largest int.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadInteger,
                         testing::Values(IntegerCase{"HH", 12}, IntegerCase{"Neg", -5},
                                         IntegerCase{"Plus", 7}, IntegerCase{"Padded", 42},
                                         IntegerCase{"Junk", 3}, IntegerCase{"Hex", 3}, IntegerCase{"Big", 3},
                                         IntegerCase{"Blank", 3}, IntegerCase{"Fraction", 3},
                                         IntegerCase{"Sign", 3}, IntegerCase{"missing", 3}),
                         [](const testing::TestParamInfo<IntegerCase> &info) {
                             // Each key is ASCII and unique, so it serves directly as the test
                             // name.
                             return std::string(info.param.key);
                         });

// Listing a section keeps both "Dup" entries in file order, even though readString returns only
// the first. Comments, lines without '=', "=no name" and the second [SYS] section are all left
// out.
TEST_F(ProfileFileTest, SectionListsKeysAndValuesInFileOrder)
{
    given(kHandEdited);
    const QList<rw::ProfileEntry> entries = file().readSection(QStringLiteral("SYS"));
    QStringList pairs;
    for (const auto &e : entries)
        pairs << e.key + '|' + e.value;
    EXPECT_EQ(pairs,
              QStringList({"MainCaption|Raduvedov_AD", "Spaced Key|spaced value", "Quoted|  quoted  ",
                           "Single|x", "Half|\"open", "Empty|", "Dup|first", "Dup|second", "Inner|a=b"}));
    EXPECT_EQ(file().sectionKeys(QStringLiteral("lang")), QStringList({"LangID"}));
    EXPECT_TRUE(file().sectionKeys(QStringLiteral("nosuch")).isEmpty());
}

// Only ASCII blanks are trimmed; the U+3000 in the key survives a read, a write and a delete.
TEST_F(ProfileFileTest, AKeyListedWithAWideSpaceReadsByThatName)
{
    // An ideographic space (GBK A1 A1) is no blank of the file: it stays in
    // the key's name, and the name the section lists finds the key.
    given(rw::toGbk(QStringLiteral("[s]\r\n名\u3000=v\r\n")));
    const QList<rw::ProfileEntry> entries = file().readSection(QStringLiteral("s"));
    ASSERT_EQ(entries.size(), 1);
    // The key as listed keeps its trailing U+3000.
    EXPECT_EQ(entries[0].key, QStringLiteral("名\u3000"));
    EXPECT_EQ(file().readString(QStringLiteral("s"), entries[0].key, QStringLiteral("d")), QStringLiteral("v"));
    // Without the wide space the name is a different key, so the default comes back.
    EXPECT_EQ(file().readString(QStringLiteral("s"), QStringLiteral("名"), QStringLiteral("d")), QStringLiteral("d"));
    // The write matches the existing key, so it replaces that line instead of adding a new one.
    file().writeString(QStringLiteral("s"), entries[0].key, QStringLiteral("w"));
    EXPECT_EQ(onDisk(), rw::toGbk(QStringLiteral("[s]\r\n名\u3000=w\r\n")));
    file().deleteKey(QStringLiteral("s"), entries[0].key);
    // Deleting the only key leaves the section header in place.
    EXPECT_EQ(onDisk(), QByteArray("[s]\r\n"));
}

// Reads and no-op edits on a missing file never create it.
TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndIsNotCreatedByReads)
{
    EXPECT_EQ(file().readString("sys", "MainCaption", "dflt"), "dflt");
    EXPECT_EQ(file().readInteger("Lang", "LangID", 9), 9);
    EXPECT_TRUE(file().readSection("sys").isEmpty());
    file().deleteKey("sys", "MainCaption");
    file().eraseSection("sys");
    EXPECT_FALSE(QFile::exists(path()));
}

// A new section is appended at the end with CRLF line ends.
TEST_F(ProfileFileTest, WritesCreateFileSectionAndKey)
{
    rw::ProfileFile f = file();
    f.writeString("sys", "MainCaption", "Raduvedov_AD");
    // A write to a missing file creates it with the section and the key.
    EXPECT_EQ(onDisk(), QByteArray("[sys]\r\nMainCaption=Raduvedov_AD\r\n"));
    f.writeInteger("Lang", "LangID", 0);
    // "SYS" goes into the existing [sys] section, after its last key and before [Lang].
    f.writeString("SYS", "ShowVer", "1");
    // The key matches without regard to case and keeps its spelling on disk, "MainCaption".
    f.writeString("sys", "maincaption", "new");
    EXPECT_EQ(onDisk(), QByteArray("[sys]\r\nMainCaption=new\r\nShowVer=1\r\n[Lang]\r\nLangID=0\r\n"));
    // writeInteger stores decimal text that reads back with the names in any case.
    EXPECT_EQ(f.readInteger("lang", "langid", 5), 0);
}

// Each operation on the same hand-made file and the complete bytes it leaves.
struct EditCase
{
    // Used as the parameterised test name, so it must be a valid identifier.
    const char *name;
    std::function<void(rw::ProfileFile &)> edit;
    QByteArray expected;
};

// It holds an LF-only header, an indented key with blanks around '=', a line with no '=', a line
// with a NUL, a blank line, a comment and a last line with no line end. bytes() keeps the NUL.
const QByteArray kOddFile = bytes("; header comment\r\n"
                                  "[sys]\n"
                                  "  MainCaption = old  \r\n"
                                  "odd line\r\n"
                                  "\x01\xFF\x00junk\r\n"
                                  "\r\n"
                                  "; about lang\r\n"
                                  "[Lang]\r\n"
                                  "LangID=1");

// QByteArray::replace changes every occurrence; each 'from' used below appears once in kOddFile.
QByteArray oddFileWith(const char *from, const char *to)
{
    QByteArray b = kOddFile;
    b.replace(QByteArray(from), QByteArray(to));
    return b;
}

class ProfileEdit : public ProfileFileTest, public testing::WithParamInterface<EditCase>
{
};

TEST_P(ProfileEdit, ChangesOnlyItsOwnLine)
{
    given(kOddFile);
    rw::ProfileFile f = file();
    // Each case runs on a freshly written kOddFile, so edits never stack.
    GetParam().edit(f);
    EXPECT_EQ(onDisk(), GetParam().expected);
}

// A replaced line keeps its indent and the key's spelling but becomes key=value with no blanks
// around '='. A new key goes right after the last key of its section, not after the odd or blank
// lines. A line that had no line end keeps none on replace, but gets CRLF before an appended key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEdit,
    testing::Values(
        EditCase{"ReplaceKeepsIndentAndSpelling",
                 [](rw::ProfileFile &f) { f.writeString("SYS", "maincaption", "new"); },
                 oddFileWith("  MainCaption = old  \r\n", "  MainCaption=new\r\n")},
        EditCase{"NewKeyGoesAfterTheLastKey",
                 [](rw::ProfileFile &f) { f.writeString("sys", "ShowVer", "1"); },
                 oddFileWith("old  \r\n", "old  \r\nShowVer=1\r\n")},
        EditCase{"ReplaceKeepsMissingFinalBreak",
                 [](rw::ProfileFile &f) { f.writeInteger("lang", "LangID", 0); },
                 oddFileWith("LangID=1", "LangID=0")},
        EditCase{"NewKeyAfterLineWithoutBreak", [](rw::ProfileFile &f) { f.writeString("Lang", "New", "x"); },
                 oddFileWith("LangID=1", "LangID=1\r\nNew=x\r\n")},
        EditCase{"NewSectionAtTheEnd", [](rw::ProfileFile &f) { f.writeString("User", "UserID", "u"); },
                 oddFileWith("LangID=1", "LangID=1\r\n[User]\r\nUserID=u\r\n")},
        EditCase{"LineBreaksInAValueBecomeBlanks",
                 [](rw::ProfileFile &f) { f.writeString("Lang", "LangID", "2\r\n[User]\nUserID=x"); },
                 oddFileWith("LangID=1", "LangID=2  [User] UserID=x")},
        EditCase{"DeleteKey", [](rw::ProfileFile &f) { f.deleteKey("sys", "MAINCAPTION"); },
                 oddFileWith("  MainCaption = old  \r\n", "")},
        EditCase{"DeleteMissingKeyChangesNothing", [](rw::ProfileFile &f) { f.deleteKey("sys", "nosuch"); },
                 kOddFile},
        EditCase{"EraseSectionUpToTheNext", [](rw::ProfileFile &f) { f.eraseSection("sys"); },
                 QByteArray("; header comment\r\n[Lang]\r\nLangID=1")},
        EditCase{"EraseLastSection", [](rw::ProfileFile &f) { f.eraseSection("LANG"); },
                 oddFileWith("[Lang]\r\nLangID=1", "")}),
    [](const testing::TestParamInfo<EditCase> &info) { return info.param.name; });

// Files saved with CR alone (old Macs), or a mix of all three line ends:
// every key is found, and a write changes its own line instead of adding a
// duplicate.
TEST_F(ProfileFileTest, CrAloneEndsALineForReadsAndWrites)
{
    // Each case starts from its own file bytes.
    struct Case
    {
        const char *name;
        QByteArray file;
        std::function<void(rw::ProfileFile &)> edit;
        QByteArray expected;
    };
    // Every line here ends in CR alone, the last one included.
    const QByteArray crOnly("[sys]\rMainCaption=old\rShowVer=1\r[Lang]\rLangID=1\r");
    // A replaced line keeps whatever end it had. New lines always get CRLF, even among CR-only
    // lines. A delete takes the line together with its CR. In the mixed file, each line keeps its
    // own end.
    const Case cases[] = {
        {"ReplaceKeepsTheCr", crOnly, [](rw::ProfileFile &f) { f.writeString("sys", "MainCaption", "new"); },
         QByteArray("[sys]\rMainCaption=new\rShowVer=1\r[Lang]\rLangID=1\r")},
        {"NewKeyAfterTheLastKeyGetsCrLf", crOnly, [](rw::ProfileFile &f) { f.writeString("sys", "HH", "8"); },
         QByteArray("[sys]\rMainCaption=old\rShowVer=1\rHH=8\r\n[Lang]\rLangID=1\r")},
        {"NewSectionAfterAFinalCr", crOnly, [](rw::ProfileFile &f) { f.writeString("User", "UserID", "u"); },
         QByteArray("[sys]\rMainCaption=old\rShowVer=1\r[Lang]\rLangID=1\r[User]\r\nUserID=u\r\n")},
        {"DeleteTakesTheLineAndItsCr", crOnly, [](rw::ProfileFile &f) { f.deleteKey("sys", "ShowVer"); },
         QByteArray("[sys]\rMainCaption=old\r[Lang]\rLangID=1\r")},
        {"EraseSectionStopsAtTheNextHeader", crOnly, [](rw::ProfileFile &f) { f.eraseSection("sys"); },
         QByteArray("[Lang]\rLangID=1\r")},
        {"MixedLineEnds", QByteArray("[sys]\r\nA=1\rB=2\nC=3\r"),
         [](rw::ProfileFile &f) { f.writeString("sys", "B", "two"); },
         QByteArray("[sys]\r\nA=1\rB=two\nC=3\r")},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output of the shared loop.
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case, so the cases don't affect each other.
        given(c.file);
        rw::ProfileFile f = file();
        c.edit(f);
        EXPECT_EQ(onDisk(), c.expected);
    }

    // Reads on the CR-only file split lines at CR alone.
    given(crOnly);
    const rw::ProfileFile f = file();
    EXPECT_EQ(f.readString("SYS", "maincaption", "d"), "old");
    EXPECT_EQ(f.readInteger("lang", "LangID", 7), 1);
    EXPECT_EQ(f.sectionKeys("sys"), QStringList({"MainCaption", "ShowVer"}));
    given(QByteArray("[sys]\r\nA=1\rB=2\nC=3\r"));
    // All three kinds of line end separate keys in one section.
    EXPECT_EQ(file().sectionKeys("sys"), QStringList({"A", "B", "C"}));
    EXPECT_EQ(file().readString("sys", "C", "d"), "3");
}

// Without a BOM, new text is written in GBK with CRLF line ends.
TEST_F(ProfileFileTest, ChineseTextIsStoredAsGbkWithCrLf)
{
    rw::ProfileFile f = file();
    f.writeString("设备", "名称", "设备名称");
    f.writeString("sys", "MainCaption", "环网管理");
    const QByteArray bytes = onDisk();
    EXPECT_EQ(bytes, QByteArray("[\xC9\xE8\xB1\xB8]\r\n\xC3\xFB\xB3\xC6=\xC9\xE8\xB1\xB8\xC3\xFB\xB3\xC6\r\n"
                                "[sys]\r\nMainCaption=\xBB\xB7\xCD\xF8\xB9\xDC\xC0\xED\r\n"));
    // Decoding from GBK gives back exactly the text that was written.
    EXPECT_EQ(rw::fromGbk(bytes),
              QStringLiteral("[设备]\r\n名称=设备名称\r\n[sys]\r\nMainCaption=环网管理\r\n"));
    EXPECT_EQ(f.readString("设备", "名称"), QStringLiteral("设备名称"));
}

// A leading UTF-8 BOM switches both reading and writing to UTF-8, and the BOM stays on the file.
TEST_F(ProfileFileTest, FileWithUtf8BomIsReadAndWrittenAsUtf8)
{
    given(QByteArray("\xEF\xBB\xBF[sys]\r\nName=") + QStringLiteral("设备").toUtf8() + "\r\n");
    rw::ProfileFile f = file();
    EXPECT_EQ(f.readString("sys", "Name"), QStringLiteral("设备"));
    f.writeString("sys", "Other", QStringLiteral("名称"));
    EXPECT_EQ(onDisk(), QByteArray("\xEF\xBB\xBF[sys]\r\nName=") + QStringLiteral("设备").toUtf8() +
                            "\r\nOther=" + QStringLiteral("名称").toUtf8() + "\r\n");
}

// A write into a folder that doesn't exist throws, and the message carries the full path.
TEST_F(ProfileFileTest, WriteIntoMissingFolderThrowsWithThePath)
{
    const QString missing = path(QStringLiteral("nosuch/System.dt"));
    rw::ProfileFile f(missing);
    try {
        f.writeString("sys", "MainCaption", "x");
        FAIL() << "no exception";
    } catch (const rw::FileWriteError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + missing);
    }
    EXPECT_THROW(f.writeInteger("Lang", "LangID", 1), rw::FileWriteError);
    // Neither failed write creates the missing folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(missing).path()));
}

// A path that names a folder can't be written; the folder survives and reads give the default.
TEST_F(ProfileFileTest, WriteOverAFolderThrowsAndKeepsIt)
{
    QDir().mkpath(path(QStringLiteral("adir")));
    rw::ProfileFile f(path(QStringLiteral("adir")));
    EXPECT_THROW(f.writeString("sys", "k", "v"), rw::FileWriteError);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("adir"))).isDir());
    EXPECT_EQ(f.readString("sys", "k", "d"), "d");
}

// A disk that fills up half-way through a write: the file size limit of this
// process stands for it (root ignores read-only folders, not this limit).
TEST_F(ProfileFileTest, AWriteThatFailsHalfWayLeavesTheOldFileByteEqual)
{
    // 50 keys with 40-character values make a file well over the 1024-byte limit set later.
    const QString file = path(QStringLiteral("System.dt"));
    {
        rw::ProfileFile f(file);
        for (int i = 0; i < 50; ++i)
            f.writeString("sys", QStringLiteral("Key%1").arg(i), QString(40, QLatin1Char('v')));
    }
    const QByteArray before = readBytes(file);
    ASSERT_GT(before.size(), 2000);

    // The current limit is saved so it can be restored before the checks.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Over the limit, the process would otherwise receive SIGXFSZ; while the signal is ignored,
    // the write fails with EFBIG.
    const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
    rlimit small = old;
    // The limit is smaller than the existing file, so a whole rewrite has to fail partway through.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    rw::ProfileFile f(file);
    EXPECT_THROW(f.writeString("sys", "MainCaption", "x"), rw::FileWriteError);
    // A batch with a set and a delete must fail the same way.
    EXPECT_THROW(f.apply({{"IpList", "IP1", QStringLiteral("10.0.0.1")}, {"IpList", "IP2", std::nullopt}}),
                 rw::FileWriteError);
    // The limit and the handler are restored before anything else is written.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The file is byte-equal to before both failed writes.
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList({"System.dt"})); // no temporary left
}

// apply performs its changes in order, as one write.
TEST_F(ProfileFileTest, ABatchOfChangesIsOneWrite)
{
    const QString file = path(QStringLiteral("IpList.dt"));
    rw::ProfileFile f(file);
    f.writeString("IpList", "IP1", "a");
    f.writeString("IpList", "IP2", "b");
    f.writeString("IpList", "IP3", "c");
    // Trace: IP1, IP2 and IP3 exist. Deleting IP1 and IP2 leaves IP3. IP1=x is then new, so it
    // goes after IP3, and [Other] is appended at the end.
    f.apply({{"IpList", "IP1", std::nullopt},
             {"IpList", "IP2", std::nullopt},
             {"IpList", "IP1", QStringLiteral("x")},
             {"Other", "K", QStringLiteral("v")}});
    EXPECT_EQ(readBytes(file), QByteArray("[IpList]\r\nIP3=c\r\nIP1=x\r\n[Other]\r\nK=v\r\n"));
}

// Random bytes, biased towards the characters that carry structure, thrown at
// the reader and the writer. Nothing may crash, and a write must change only
// its own key: the key reads back and another section reads as before.
TEST_F(ProfileFileTest, ArbitraryBytesNeverBreakReadsOrWrites)
{
    // A fixed seed makes every run use the same 3000 files.
    std::mt19937 rng(20190513);
    // Brackets, '=', ';', line ends, blanks, quotes, name letters, NUL, a GBK pair whose second
    // byte is ']' and the UTF-8 BOM bytes.
    const QByteArray structural = bytes("[]=;\r\n \t\"'aBsyk2K\0\x81\x5D\xFF\xEF\xBB\xBF");
    const QStringList sections{"a", "B", "sys"};
    const QStringList keys{"k", "K2", "yy"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray content;
        const int length = std::uniform_int_distribution<int>(0, 160)(rng);
        for (int n = 0; n < length; ++n) {
            // One byte in four is fully random; the rest come from the structural set.
            if (rng() % 4 == 0)
                content += char(rng() % 256);
            else
                content += structural[int(rng() % structural.size())];
        }
        given(content);
        rw::ProfileFile f = file();
        const QString section = sections[int(rng() % sections.size())];
        const QString other = sections[int(rng() % sections.size())];
        const QString key = keys[int(rng() % keys.size())];
        // These reads only must not crash; their results are not checked.
        f.readString(section, key);
        f.readInteger(section, key, 0);
        f.sectionKeys(section);
        // Taken before the write, to prove the write leaves other sections alone.
        const QList<rw::ProfileEntry> otherBefore = f.readSection(other);

        const QString value = QStringLiteral("v%1").arg(i);
        f.writeString(section, key, value);
        // On failure, the message gives the file content in hex, so the case can be rebuilt.
        ASSERT_EQ(f.readString(section, key), value) << content.toHex().constData();
        // Sections match without regard to case, so the check is skipped when both names refer to
        // the same section.
        if (QString::compare(section, other, Qt::CaseInsensitive) != 0) {
            const QList<rw::ProfileEntry> otherAfter = f.readSection(other);
            ASSERT_EQ(otherAfter.size(), otherBefore.size()) << content.toHex().constData();
            for (int e = 0; e < otherAfter.size(); ++e)
                ASSERT_TRUE(otherAfter[e].key == otherBefore[e].key &&
                            otherAfter[e].value == otherBefore[e].value)
                    << content.toHex().constData();
        }
        // Delete and erase also run on every random file.
        f.deleteKey(section, key);
        f.eraseSection(other);
    }
}

// Checks a file of over 10 MiB with very long lines.
TEST_F(ProfileFileTest, TenMegabyteFileWithVeryLongLinesIsRead)
{
    QByteArray big;
    big.reserve(11 * 1024 * 1024);
    big += "[head]\r\n";
    // A 2 MiB line with no '=' and no line end.
    big += QByteArray(2 * 1024 * 1024, 'x'); // one line without '=' or a break
    big += "\r\n[";
    // A 1 MiB header that never gets its closing ']'.
    big += QByteArray(1024 * 1024, '\xB1'); // a header that never closes
    big += "\r\n";
    // Sections of 50 keys each are added until the file reaches 10 MiB.
    for (int s = 0; big.size() < 10 * 1024 * 1024; ++s) {
        big += "[section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 50; ++k)
            big += "key" + QByteArray::number(k) + "=value " + QByteArray::number(s * 50 + k) + "\r\n";
    }
    // The target section comes last, after all the filler, with a 1 MiB value and a last line that
    // has no line end.
    big += "[Target]\r\nlong=" + QByteArray(1024 * 1024, 'v') + "\r\nFound=yes";
    given(big);

    rw::ProfileFile f = file();
    EXPECT_EQ(f.readString("target", "found"), "yes");
    EXPECT_EQ(f.readString("target", "long").size(), 1024 * 1024);
    // "value 353" (section 7, key 3, and 7 * 50 + 3 = 353) is not a whole number, so the default
    // -1 comes back.
    EXPECT_EQ(f.readInteger("section7", "key3", -1), -1);
    EXPECT_EQ(f.readString("section7", "key3"), "value 353");
    // Section 1 lists all of its 50 keys.
    EXPECT_EQ(f.sectionKeys("section1").size(), 50);
    f.writeString("Target", "Found", "again");
    EXPECT_EQ(f.readString("TARGET", "FOUND"), "again");
    // "yes" becomes "again", two bytes longer, and no line end is added to the last line, so the
    // file grows by exactly 2.
    EXPECT_EQ(onDisk().size(), big.size() + 2);
}

} // namespace
