// The shipped language files: the Chinese file holds every key of every form,
// menu and catalog entry (so nothing is written to it at run time), and the
// English file holds the same keys with English texts.
//
// After adding a form or a translatable control, regenerate the Chinese file
// and add the new keys to the English one:
//   RW_WRITE_LANGCHN=1 build/bin/language_files_test --gtest_filter='*EveryKey*'

#include "alarms/gui/alarm_list_view.h"
#include "common/gbk.h"
#include "gui/language_console.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using rwtest::LanguageConsole;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// rather than failing here.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Sections = QMap<QString, QMap<QString, QString>>; // section -> key (upper case) -> value

// Section names and keys are upper-cased and values are trimmed. A line is a key only when it
// contains '=' at a position after the first character. Keys before any section header go under
// the empty section name. A header with no keys still gets an entry, so empty sections are
// compared too.
Sections parse(const QByteArray &bytes)
{
    Sections out;
    QString section;
    for (const QString &line : rw::fromGbk(bytes).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).toUpper();
            out[section];
        } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0) {
            out[section][line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
        }
    }
    return out;
}

// Any character in U+3000..U+9FFF or U+FF00..U+FFEF counts, and one such character is enough to
// return true.
bool hasCjk(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
            return true;
    return false;
}

// RW_TEST_SOURCE_DIR is joined by literal concatenation, so the path points into the source tree
// rather than the build tree.
QString shipped(const char *name)
{
    return QStringLiteral(RW_TEST_SOURCE_DIR "/resources/sys/") + QLatin1String(name);
}

} // namespace

TEST(LanguageFiles, ShippedChineseFileHasEveryKeyOfEveryForm)
{
    const bool regenerate = qEnvironmentVariableIsSet("RW_WRITE_LANGCHN");
    LanguageConsole c(0);
    const QString path = c.langFile("LangCHN.MUL");
    // When regenerating, the console's copy is removed so that showing every form writes every key
    // from scratch.
    if (regenerate)
        QFile::remove(path);
    const QByteArray before = readBytes(path);
    // Showing every form makes the translators add any key they lack to the console's copy of the
    // file.
    rwtest::ShowEveryForm(c);
    const QByteArray after = readBytes(path);
    // Regeneration writes the grown file back into the source tree and skips every check below.
    if (regenerate) {
        QFile out(shipped("LangCHN.MUL"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(after);
        return;
    }
    const Sections was = parse(before), now = parse(after);
    // Every key present after showing must already have been there; a failure names the section
    // and key.
    for (auto s = now.cbegin(); s != now.cend(); ++s)
        for (auto k = s->cbegin(); k != s->cend(); ++k)
            EXPECT_TRUE(was.value(s.key()).contains(k.key()))
                << "missing in LangCHN.MUL: [" << s.key().toStdString() << "] " << k.key().toStdString();
    // Byte equality also catches reordering or re-encoding, not only missing keys.
    EXPECT_EQ(before, after);
    EXPECT_FALSE(before.isEmpty());
}

TEST(LanguageFiles, EnglishFileHasTheChineseKeysWithEnglishTexts)
{
    const QByteArray chnBytes = readBytes(shipped("LangCHN.MUL"));
    const QByteArray engBytes = readBytes(shipped("LangENG.MUL"));
    const Sections chn = parse(chnBytes), eng = parse(engBytes);
    ASSERT_FALSE(chn.isEmpty());
    // QMap key lists come out sorted, so the order of sections and keys in the two files does not
    // matter.
    EXPECT_EQ(chn.keys(), eng.keys());
    for (auto s = chn.cbegin(); s != chn.cend(); ++s) {
        EXPECT_EQ(s->keys(), eng.value(s.key()).keys()) << s.key().toStdString();
        for (auto k = s->cbegin(); k != s->cend(); ++k) {
            const QString value = eng.value(s.key()).value(k.key());
            EXPECT_FALSE(hasCjk(value)) << k.key().toStdString() << "=" << value.toStdString();
            // What is text in Chinese is text in English; empty stays empty.
            EXPECT_EQ(value.isEmpty(), k->isEmpty()) << k.key().toStdString();
        }
    }
    // Profile files on disk: GBK with CR LF, every line ended.
    for (const QByteArray *bytes : {&chnBytes, &engBytes}) {
        EXPECT_TRUE(bytes->endsWith("\r\n"));
        // Equal counts of LF and CR LF mean there is no bare LF line ending.
        EXPECT_EQ(bytes->count("\n"), bytes->count("\r\n"));
    }
}

TEST(LanguageFiles, TextTablesHaveTheEntriesTheConsoleReads)
{
    for (const char *name : {"LangCHN.txt", "LangENG.txt"}) {
        const QStringList lines = rw::fromGbk(readBytes(shipped(name))).split(QStringLiteral("\r\n"));
        // Entry n sits on line n-1, so at least 381 lines are needed for the highest entry
        // checked.
        ASSERT_GE(lines.size(), 381) << name;
        for (int n : {32, 33, 179, 180, 186, 189, 190, 191, 205, 206, 247, 248, 352, 353, 379, 380, 381})
            EXPECT_FALSE(lines.at(n - 1).isEmpty()) << name << " entry " << n;
    }
    const QStringList eng = rw::fromGbk(readBytes(shipped("LangENG.txt"))).split(QStringLiteral("\r\n"));
    for (const QString &line : eng)
        EXPECT_FALSE(hasCjk(line)) << line.toStdString();
}

TEST(LanguageFiles, StartedInEnglishNothingButDataIsChinese)
{
    LanguageConsole c(1);
    rwtest::ShowEveryForm(c);
    // Nothing was missing from the English file.
    EXPECT_EQ(readBytes(c.langFile("LangENG.MUL")), readBytes(shipped("LangENG.MUL")));

    rw::TFrmMain &w = c.window();
    QStringList chinese;
    // Collects every offending object name with its text, so one failure lists all of them.
    auto check = [&](const QObject *o, const QString &text) {
        if (hasCjk(text))
            chinese << o->objectName() + QStringLiteral(": ") + text;
    };
    check(&w, w.windowTitle());
    for (const QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
        check(b, b->text());
        check(b, b->toolTip());
    }
    for (const QLabel *l : w.findChildren<QLabel *>())
        check(l, l->text());
    for (const QComboBox *cb : w.findChildren<QComboBox *>())
        for (int i = 0; i < cb->count(); ++i)
            check(cb, cb->itemText(i));
    for (const QTabWidget *t : w.findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            check(t, t->tabText(i));
    for (const QAction *a : w.findChildren<QAction *>())
        check(a, a->text());
    for (const QMenu *m : w.findChildren<QMenu *>())
        check(m, m->title());
    // The alarm list has four columns, and their headers are read from the model rather than from
    // the view.
    for (int i = 0; i < 4; ++i)
        check(rwtest::part<QAbstractItemView>(w, "ListView1"), c.alarms.headerData(i, Qt::Horizontal).toString());
    check(rwtest::part<QTreeView>(w, "TreeView1"), c.tree.rootText());
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();

    // The catalog and the text table speak English too.
    for (const rw::CatalogEntry &e : rw::MessageCatalog::entries())
        EXPECT_FALSE(hasCjk(c.catalog->GetMsgText(e.id))) << e.id;
    for (int n : {32, 33, 179, 180, 186, 189, 190, 191, 205, 206, 247, 248, 352, 353, 379, 380, 381})
        EXPECT_FALSE(hasCjk(c.catalog->LangTxt(n))) << n;
}
