/*
 * Tests the form and menu translators against a GBK language file in a temporary folder.
 * TFrmSample and TFrmMenus build forms whose object names become key prefixes, such as "btnOK"
 * giving "btnOK_Caption". TranslatorTest writes the file, reads its keys back in file order
 * through a fresh ProfileFile, and activate() points a translator at the folder and file before
 * switching it on, which reads values and writes missing keys. The tests cover the order of
 * auto-created keys, texts replaced with angle brackets stripped, skipped components, empty
 * strings, translation again on a property change while active, owners that are not forms, menu
 * rules and TranslatePopupMenu.
 */
#include "common/console.h"
#include "common/errors.h"
#include "gui/language_console.h"
#include "common/gbk.h"
#include "i18n/gui/form_translators.h"
#include "i18n/language.h"
#include "storage/profile_file.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// A form with one control of each kind the translators know.
class TFrmSample : public QDialog
{
    Q_OBJECT
public:
    // Every text is Chinese and the font is 11 point, so the values written on auto-create can be
    // compared with what the form was designed with.
    TFrmSample()
    {
        setObjectName("FrmSample");
        setWindowTitle("样例");
        QFont f("宋体");
        f.setPointSize(11);
        setFont(f);
        auto *layout = new QVBoxLayout(this);
        // Names the widget, adds it to the layout and returns it, so the caller casts back to the
        // type it created.
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(name);
            layout->addWidget(w);
            return w;
        };
        button = static_cast<QPushButton *>(add(new QPushButton("确定"), "btnOK"));
        label = static_cast<QLabel *>(add(new QLabel("标签"), "Label1"));
        group = static_cast<QGroupBox *>(add(new QGroupBox("分组"), "GroupBox1"));
        // Parented to the group rather than the layout, so the tests can see that what a skipped
        // group holds is still visited.
        auto *inGroup = new QCheckBox("选中", group);
        inGroup->setObjectName("CheckBox1");
        combo = static_cast<QComboBox *>(add(new QComboBox, "ComboBox1"));
        combo->addItems({"甲", "乙"});
        // Index 1 is selected so a test can check that translating the items keeps the selection.
        combo->setCurrentIndex(1);
        list = static_cast<QListWidget *>(add(new QListWidget, "ListBox1"));
        list->addItems({"一"});
        tabBar = static_cast<QTabBar *>(add(new QTabBar, "TabControl1"));
        tabBar->addTab("页一");
        pages = static_cast<QTabWidget *>(add(new QTabWidget, "PageControl1"));
        auto *sheet = new QWidget;
        sheet->setObjectName("TabSheet1");
        auto *onSheet = new QLabel("页上", sheet);
        onSheet->setObjectName("Label2");
        // The tab text, not a caption of the sheet, becomes the value of TabSheet1_Caption.
        pages->addTab(sheet, "第一页");

        listModel.setHorizontalHeaderLabels({"列一", "列二"});
        listModel.appendRow({new QStandardItem("项"), new QStandardItem("子项")});
        // A QTreeView without root decoration over a two-column model: two headers, one item and
        // one subitem give ColumnCaption[0..1], ItemCaption[0] and SubItem[0]Caption[0].
        listView = static_cast<QTreeView *>(add(new QTreeView, "ListView1"));
        listView->setRootIsDecorated(false);
        listView->setModel(&listModel);

        auto *parent = new QStandardItem("根");
        parent->appendRow(new QStandardItem("枝"));
        treeModel.appendRow(parent);
        // One root with one child, then a second root: ItemText[0..2] follow depth-first order, so
        // ItemText[1] is the child.
        treeModel.appendRow(new QStandardItem("根二"));
        treeView = static_cast<QTreeView *>(add(new QTreeView, "TreeView1"));
        treeView->setModel(&treeModel);

        headerModel.setHorizontalHeaderLabels({"节一", "节二"});
        // Added to the layout directly, since add() is not used for it.
        header = new QHeaderView(Qt::Horizontal, this);
        header->setObjectName("HeaderControl1");
        header->setModel(&headerModel);
        layout->addWidget(header);

        gridModel.setHorizontalHeaderLabels({"时间"});
        grid = static_cast<QTableView *>(add(new QTableView, "dxDBGrid1"));
        grid->setModel(&gridModel);
        // Its header label never becomes a key, unlike the one of dxDBGrid1 above.
        auto *stringGrid = add(new QTableWidget(1, 1), "StringGrid1");
        static_cast<QTableWidget *>(stringGrid)->setHorizontalHeaderLabels({"不译"});

        // The splitter itself gets no key, while Label3 inside it does.
        auto *splitter = static_cast<QSplitter *>(add(new QSplitter, "Splitter1"));
        auto *inSplitter = new QLabel("分割内");
        inSplitter->setObjectName("Label3");
        splitter->addWidget(inSplitter);

        auto *timer = new QTimer(this);
        timer->setObjectName("Timer1");
        auto *status = new QStatusBar(this);
        status->setObjectName("StatusBar1");
        auto *panel = new QLabel("值", status);
        panel->setObjectName("StatusPanel");
        auto *popup = new QMenu(this);
        popup->setObjectName("PopupMenu1");
        auto *item = popup->addAction("菜单");
        item->setObjectName("N1");
        // Timer, status bar, panel, popup menu and its action all belong to the form;
        // SkippedComponents checks that none of them gets a key.
        item->setParent(this);
    }

    QPushButton *button;
    QLabel *label;
    QGroupBox *group;
    QComboBox *combo;
    QListWidget *list;
    QTabBar *tabBar;
    QTabWidget *pages;
    QTreeView *listView;
    QTreeView *treeView;
    QHeaderView *header;
    QTableView *grid;
    QStandardItemModel listModel, treeModel, headerModel, gridModel;
};

// A main window with a menu bar.
class TFrmMenus : public QDialog
{
    Q_OBJECT
public:
    // N1 holds action N2, separator N3, submenu N4 tagged 999 with N5, and submenu N6 with N7
    // tagged 999 and plain N8.
    TFrmMenus()
    {
        bar = new QMenuBar(this);
        QMenu *sys = bar->addMenu("系统");
        sys->setObjectName("N1");
        sys->addAction("退出")->setObjectName("N2");
        sys->addSeparator()->setObjectName("N3");
        QMenu *kept = sys->addMenu("保留");
        kept->setObjectName("N4");
        kept->setProperty("Tag", 999);
        kept->addAction("保留子项")->setObjectName("N5");
        QMenu *sub = sys->addMenu("子菜单");
        sub->setObjectName("N6");
        QAction *tagged = sub->addAction("标记");
        tagged->setObjectName("N7");
        tagged->setProperty("Tag", 999);
        sub->addAction("普通")->setObjectName("N8");
        // Submenus' own actions (a->menu() set) keep their parent; only plain items are moved to
        // the form.
        for (QAction *a : findChildren<QAction *>())
            if (a->parent() != this && !a->menu())
                a->setParent(this); // menu items belong to the form
    }
    QMenuBar *bar;
};

class TranslatorTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath("Lang.MUL"); }
    // Truncates, then writes the text as GBK, as the translators read it.
    void write(const QString &text)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toGbk(text));
    }
    // A new ProfileFile on each call, so the keys reflect what the translator has written to disk
    // so far.
    QStringList keys(const QString &section) const { return ProfileFile(path()).sectionKeys(section); }
    QString value(const QString &section, const QString &key) const
    {
        return ProfileFile(path()).readString(section, key);
    }
    template <typename T> void activate(T &t)
    {
        // Home and file name are set before activation, so switching on reads and writes this
        // file.
        t.setHome(dir.path());
        t.setLangFileName("Lang.MUL");
        t.setActive(true);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(TranslatorTest, AutoCreateWritesTheKeyOfEveryTextInOrder)
{
    TFrmSample form;
    TMulFormLang t(&form);
    // All three optional includes are on, so header, item and tree keys are written too.
    t.setIncludeListViewHead(true);
    t.setIncludeListViewItems(true);
    t.setIncludeTreeViewItems(true);
    activate(t);
    // Font keys and caption of the form come first, then controls in layout order, with children
    // right after their parent (CheckBox1 after GroupBox1, Label2 after TabSheet1); StringGrid1,
    // Splitter1, Timer1, StatusPanel and N1 get no key.
    EXPECT_EQ(keys("TFrmSample"),
              (QStringList{"FrmSample_FontName", "FrmSample_FontSize", "FrmSample_FontCharset", "FrmSample_Caption",
                           "btnOK_Caption", "Label1_Caption", "GroupBox1_Caption", "CheckBox1_Caption",
                           "ComboBox1_Items[0]", "ComboBox1_Items[1]", "ListBox1_Items[0]", "TabControl1_Tabs[0]",
                           "TabSheet1_Caption", "Label2_Caption", "ListView1_ColumnCaption[0]",
                           "ListView1_ColumnCaption[1]", "ListView1_ItemCaption[0]",
                           "ListView1_SubItem[0]Caption[0]", "TreeView1_ItemText[0]", "TreeView1_ItemText[1]",
                           "TreeView1_ItemText[2]", "HeaderControl1_SectionsText[0]",
                           "HeaderControl1_SectionsText[1]", "dxDBGrid1_ColumnsCaption[0]", "Label3_Caption"}));
    EXPECT_EQ(value("TFrmSample", "FrmSample_FontName"), QStringLiteral("宋体"));
    EXPECT_EQ(value("TFrmSample", "FrmSample_FontSize"), "11");
    // The charset is written as 1 for this form.
    EXPECT_EQ(value("TFrmSample", "FrmSample_FontCharset"), "1");
    EXPECT_EQ(value("TFrmSample", "TreeView1_ItemText[1]"), QStringLiteral("枝"));
    EXPECT_EQ(value("TFrmSample", "TabSheet1_Caption"), QStringLiteral("第一页"));
    EXPECT_EQ(t.LangFileName(), "Lang.MUL");
}

TEST_F(TranslatorTest, ValuesReplaceTextsWithBracketsRemoved)
{
    write("[TFrmSample]\r\n"
          "FrmSample_Caption=<Sample>\r\n"
          "FrmSample_FontName=Arial\r\n"
          "FrmSample_FontSize=0\r\n"
          "FrmSample_FontCharset=0\r\n"
          "btnOK_Caption=<确定>\r\n"
          "ComboBox1_Items[1]=B\r\n"
          "TabControl1_Tabs[0]=Tab one\r\n"
          "TabSheet1_Caption=Page one\r\n"
          "ListView1_ColumnCaption[1]=Column two\r\n"
          "TreeView1_ItemText[1]=Branch\r\n"
          "HeaderControl1_SectionsText[0]=Section\r\n"
          "dxDBGrid1_ColumnsCaption[0]=Time\r\n"
          "GroupBox1_Caption=Group\r\n");
    TFrmSample form;
    TMulFormLang t(&form);
    t.setIncludeListViewHead(true);
    t.setIncludeTreeViewItems(true);
    activate(t);
    // "<Sample>" is shown as "Sample": the angle brackets are stripped.
    EXPECT_EQ(form.windowTitle(), "Sample");
    EXPECT_EQ(form.font().family(), "Arial");
    EXPECT_EQ(form.font().pointSize(), 11); // size 0: the design size stays...
    EXPECT_EQ(value("TFrmSample", "FrmSample_FontSize"), "11"); // ...and is written
    // The charset value 0 is stored as the form's FontCharset property.
    EXPECT_EQ(form.property("FontCharset").toInt(), 0);
    // "<确定>" becomes the text inside the brackets.
    EXPECT_EQ(form.button->text(), QStringLiteral("确定"));
    // Only ComboBox1_Items[1] has a value, so item 0 keeps its text and the selection stays at 1.
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("甲"));
    EXPECT_EQ(form.combo->itemText(1), "B");
    EXPECT_EQ(form.combo->currentIndex(), 1);
    EXPECT_EQ(form.tabBar->tabText(0), "Tab one");
    EXPECT_EQ(form.pages->tabText(0), "Page one");
    EXPECT_EQ(form.listModel.headerData(1, Qt::Horizontal).toString(), "Column two");
    EXPECT_EQ(form.treeModel.item(0)->child(0)->text(), "Branch");
    EXPECT_EQ(form.headerModel.headerData(0, Qt::Horizontal).toString(), "Section");
    EXPECT_EQ(form.gridModel.headerData(0, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(form.group->title(), "Group");
    // The list view's items were not asked for.
    EXPECT_FALSE(keys("TFrmSample").contains("ListView1_ItemCaption[0]"));
}

TEST_F(TranslatorTest, SkippedComponents)
{
    write("[TFrmSample]\r\nFrmSample_Caption=Sample\r\nLabel1_Caption=Label\r\nGroupBox1_Caption=Group\r\n"
          "Label2_Caption=On page\r\n");
    TFrmSample form;
    // Tag 999 on the group makes the translator skip it.
    form.group->setProperty("Tag", 999);
    TMulFormLang t(&form);
    t.setIgnoreFormCaption(true);
    // "label2" does not match "Label2", so Label2 is still translated below.
    t.setIgnoreControls({"Label1", "label2"}); // names match exactly
    activate(t);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("样例"));
    EXPECT_EQ(form.label->text(), QStringLiteral("标签"));
    EXPECT_EQ(form.group->title(), QStringLiteral("分组"));
    EXPECT_EQ(form.findChild<QLabel *>("Label2")->text(), "On page");
    const QStringList written = keys("TFrmSample");
    EXPECT_TRUE(written.contains("CheckBox1_Caption")); // what a skipped component holds is still visited
    // None of these keys is written: the optional includes are off here, and the rest never get
    // one.
    for (const char *never : {"TreeView1_ItemText[0]", "ListView1_ColumnCaption[0]", "StringGrid1_ColumnsCaption[0]",
                              "Timer1_Caption", "Splitter1_Caption", "StatusPanel_Caption", "N1_Caption"})
        EXPECT_FALSE(written.contains(never)) << never;
    EXPECT_EQ(value("TFrmSample", "FrmSample_Caption"), "Sample"); // neither read nor rewritten
}

TEST_F(TranslatorTest, IgnoreEmptyStringAndPropertyChangesWhileActive)
{
    TFrmSample form;
    // An empty text that IgnoreEmptyString must keep out of the file.
    form.label->setText("");
    TMulFormLang t(&form);
    t.setIgnoreEmptyString(true);
    activate(t);
    EXPECT_FALSE(keys("TFrmSample").contains("Label1_Caption"));

    // The file is rewritten while the translator is active, so the next property change reads the
    // new value.
    write("[TFrmSample]\r\nbtnOK_Caption=OK\r\n");
    form.button->setText("确定");
    t.setIgnoreControls({}); // any change while active translates again
    EXPECT_EQ(form.button->text(), "OK");
    t.setActive(false);
    form.button->setText("确定");
    // Inactive: setting a property reads nothing, so the text set just before stays.
    t.setLangFileName("Lang.MUL");
    EXPECT_EQ(form.button->text(), QStringLiteral("确定"));
}

TEST_F(TranslatorTest, ControlsCannotOwnTranslators)
{
    QWidget host;
    auto *button = new QPushButton("按钮", &host);
    // Both constructors throw Error when the owner is a control rather than a form.
    EXPECT_THROW(TMulFormLang t(button), Error);
    EXPECT_THROW(TMulMenuLang m(button), Error);
}

TEST_F(TranslatorTest, MenusSkipSeparatorsAndTaggedItemsWithTheirSubItems)
{
    // N3 is a separator and gets no key; N4 and N7 are tagged, so they and N4's item N5 keep their
    // texts although values exist.
    write("[TFrmMenus]\r\nN1_Caption=System\r\nN2_Caption=<Exit>\r\nN4_Caption=Kept\r\nN5_Caption=Kept too\r\n"
          "N6_Caption=Sub\r\nN7_Caption=Tagged\r\nN8_Caption=Plain\r\n");
    TFrmMenus form;
    TMulMenuLang t(&form);
    t.setMenu(form.bar);
    activate(t);
    QMenu *sys = form.findChild<QMenu *>("N1");
    EXPECT_EQ(sys->title(), "System");
    // Brackets are stripped in menus too.
    EXPECT_EQ(form.findChild<QAction *>("N2")->text(), "Exit");
    EXPECT_EQ(form.findChild<QMenu *>("N4")->title(), QStringLiteral("保留"));
    EXPECT_EQ(form.findChild<QAction *>("N5")->text(), QStringLiteral("保留子项"));
    EXPECT_EQ(form.findChild<QMenu *>("N6")->title(), "Sub");
    EXPECT_EQ(form.findChild<QAction *>("N7")->text(), QStringLiteral("标记"));
    EXPECT_EQ(form.findChild<QAction *>("N8")->text(), "Plain");
    EXPECT_FALSE(keys("TFrmMenus").contains("N3_Caption"));

    // Deleting the menu bar clears the translator's Menu(); Translate() after that must still
    // return normally.
    delete form.bar; // the menu goes: the translator forgets it
    EXPECT_EQ(t.Menu(), nullptr);
    t.Translate();
}

TEST_F(TranslatorTest, PopupMenusKeepBracketsIgnoreTagsAndFollowAutoCreate)
{
    rwtest::LanguageConsole c(0);
    const QString file = c.langFile("LangCHN.MUL");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toGbk(QStringLiteral("[TFrmMenus]\r\nN2_Caption=<Exit>\r\nN7_Caption=Tagged\r\n")));
    }
    TFrmMenus form;
    QMenu *sys = form.findChild<QMenu *>("N1");
    // With auto-create off only keys already in the file are read; brackets stay and tags are not
    // looked at.
    TranslatePopupMenu(sys, false, *c.language);
    EXPECT_EQ(form.findChild<QAction *>("N2")->text(), "<Exit>");
    EXPECT_EQ(form.findChild<QAction *>("N7")->text(), "Tagged"); // tags do not count here
    // Auto-create off adds no keys to the file.
    EXPECT_EQ(ProfileFile(file).sectionKeys("TFrmMenus"), (QStringList{"N2_Caption", "N7_Caption"}));

    TranslatePopupMenu(sys, true, *c.language);
    // With auto-create on, missing keys are appended after the existing ones in visit order;
    // separator N3 and the menu passed in, N1, get none.
    EXPECT_EQ(ProfileFile(file).sectionKeys("TFrmMenus"),
              (QStringList{"N2_Caption", "N7_Caption", "N4_Caption", "N5_Caption", "N6_Caption", "N8_Caption"}));

    // Without a current language file nothing is read or written.
    Console console;
    console.home = AppHome(dir.path());
    Language noLanguage(console);
    // The console's home is the test's empty folder, so any read or write would leave a file
    // behind.
    TranslatePopupMenu(sys, true, noLanguage);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
#include "translators_test.moc"
