// Feeds arbitrary bytes as the current language's files to their readers:
// as the numbered text table (sys/LangENG.txt, MessageCatalog::LoadLangTxt)
// and as the language file (sys/LangENG.MUL) that the message catalog's
// translator (untMultiLang's TMulLang, run by ApplyLanguage) reads and fills.
//
// Checks besides the sanitizers':
//  - the text table: entry k is line k of the file (without its line end,
//    in the file's code page) for the file's lines up to 400, and every entry
//    after the file's last line keeps its text; the same file with CR LF line
//    ends, and with more lines after its end, gives the same entries;
//  - the translator: each caption is the file's value for its key without
//    the enclosing "<>", or the built-in text when the file has no value; the
//    keys it lacked are written, so that afterwards every lookup finds the
//    value it shows; a second translation changes no byte of the file and no
//    caption.

#include "fuzz_common.h"

#include "common/console.h"
#include "common/gbk.h"
#include "common/silent_messages.h"
#include "i18n/language.h"
#include "i18n/message_catalog.h"
#include "i18n/untMultiLang.h"
#include "storage/profile_file.h"
#include "storage/untDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace rw;

const QByteArray kBom("\xEF\xBB\xBF");

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_language: %s\n", what);
    std::abort();
}

// A private app home with the shipped database; its language 1 is current.
struct Rig
{
    SilentMessages messages;
    rwfuzz::FixedClock clock;
    Console console;
    std::unique_ptr<TfrmDM> dm;
    std::unique_ptr<Language> language;

    Rig()
    {
        const AppHome built(QCoreApplication::applicationDirPath());
        if (!rwfuzz::ScratchDir().isValid())
            Fail("no scratch folder");
        const AppHome home(rwfuzz::ScratchDir().path());
        QDir().mkpath(home.sysDir());
        if (!QFile::copy(built.databaseFile(), home.databaseFile()))
            Fail("no database beside the binary");
        console.home = home;
        console.clock = &clock;
        console.messages = &messages;
        dm = std::make_unique<TfrmDM>(home, messages, QString(), &clock);
        if (!dm->ConnectDatabase() || dm->GetLangFile(1).isEmpty() || dm->currentLangTxtFile().isEmpty())
            Fail("the database names no files for language 1");
        console.langId = 1;
        language = std::make_unique<Language>(console, dm.get());
    }
};

Rig *g_rig = nullptr;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail("cannot write the language file");
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail("cannot read the language file back");
    return f.readAll();
}

QString Sentinel(int n)
{
    return QStringLiteral("\x01untouched %1").arg(n);
}

// The table after loading `bytes` into a table of sentinels.
QStringList LoadTable(const QByteArray &bytes)
{
    WriteFile(g_rig->language->langTxtFilePath(), bytes);
    MessageCatalog catalog(g_rig->language.get());
    for (int n = 1; n <= MessageCatalog::LangTxtCount; ++n)
        catalog.setLangTxt(n, Sentinel(n));
    catalog.LoadLangTxt();
    QStringList table;
    for (int n = 1; n <= MessageCatalog::LangTxtCount; ++n)
        table << catalog.LangTxt(n);
    if (!catalog.LangTxt(0).isEmpty() || !catalog.LangTxt(MessageCatalog::LangTxtCount + 1).isEmpty())
        Fail("an entry outside 1..400");
    return table;
}

void CheckTextTable(const QByteArray &bytes)
{
    const QStringList table = LoadTable(bytes);

    // Line k of the file, up to 400 lines.
    const bool utf8 = bytes.startsWith(kBom);
    QStringList lines;
    for (qsizetype pos = utf8 ? kBom.size() : 0; pos < bytes.size() && lines.size() < MessageCatalog::LangTxtCount;) {
        qsizetype lf = bytes.indexOf('\n', pos);
        qsizetype end = lf < 0 ? bytes.size() : lf;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        const QByteArrayView line = QByteArrayView(bytes).sliced(pos, end - pos);
        lines << (utf8 ? QString::fromUtf8(line) : fromGbk(line));
        pos = lf < 0 ? bytes.size() : lf + 1;
    }
    for (int n = 1; n <= MessageCatalog::LangTxtCount; ++n) {
        const QString &expected = n <= lines.size() ? lines[n - 1] : Sentinel(n);
        if (table[n - 1] != expected)
            Fail(n <= lines.size() ? "an entry is not its line" : "an entry after the last line was changed");
    }

    QByteArray crlf;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            crlf += '\r';
        crlf += bytes[i];
    }
    if (LoadTable(crlf) != table)
        Fail("CR LF line ends change the table");

    // (A last line without its line end gets one: LF after a CR.)
    QByteArray longer = bytes;
    if (!longer.isEmpty() && longer != kBom && !longer.endsWith('\n'))
        longer += longer.endsWith('\r') ? "\n" : "\r\n";
    for (int i = 0; i < MessageCatalog::LangTxtCount; ++i)
        longer += "more\r\n";
    const QStringList extended = LoadTable(longer);
    for (int n = 1; n <= MessageCatalog::LangTxtCount; ++n)
        if (extended[n - 1] != (n <= lines.size() ? table[n - 1] : QStringLiteral("more")))
            Fail("lines after the end change the entries before them");
}

QStringList Captions(const MessageCatalog &catalog)
{
    QStringList out;
    for (const CatalogEntry &e : MessageCatalog::entries())
        out << catalog.caption(e.id);
    return out;
}

void CheckTranslator(const QByteArray &bytes)
{
    const QString path = g_rig->language->langFilePath();
    WriteFile(path, bytes);
    // What the file holds before the translator fills it in: the first
    // entry of each key's name in the section.
    QStringList stored;
    {
        const QList<ProfileEntry> section = ProfileFile(path).readSection(QStringLiteral("TfrmDM"));
        for (const CatalogEntry &e : MessageCatalog::entries()) {
            const QString key = QString::fromLatin1(e.id) + QStringLiteral("_Caption");
            QString value;
            for (const ProfileEntry &p : section)
                if (QString::compare(p.key, key, Qt::CaseInsensitive) == 0) {
                    value = p.value;
                    break;
                }
            stored << value;
        }
    }

    MessageCatalog catalog(g_rig->language.get());
    try {
        ApplyLanguage(nullptr, catalog.mLangMsgs, *g_rig->language);
    } catch (const std::exception &) {
        Fail("translating threw");
    }
    const std::span<const CatalogEntry> entries = MessageCatalog::entries();
    const QStringList captions = Captions(catalog);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString &value = stored[qsizetype(i)];
        const QString expected = value.isEmpty() ? MessageCatalog::defaultText(entries[i].id) : RemoveBrackets(value);
        if (captions[qsizetype(i)] != expected)
            Fail("a caption is neither the file's value nor the built-in text");
        // Each lookup opens the file: a few stand for all (the second
        // translation below reads every key again).
        if (i < 8 && catalog.GetMsgText(entries[i].id) != (value.isEmpty() ? expected : value))
            Fail("a lookup after translating does not find what the caption shows");
    }

    const QByteArray once = ReadFile(path);
    try {
        ApplyLanguage(nullptr, catalog.mLangMsgs, *g_rig->language);
    } catch (const std::exception &) {
        Fail("translating again threw");
    }
    if (ReadFile(path) != once)
        Fail("a second translation changed the file");
    if (Captions(catalog) != captions)
        Fail("a second translation changed a caption");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckTextTable(bytes);
    CheckTranslator(bytes);
    return 0;
}
