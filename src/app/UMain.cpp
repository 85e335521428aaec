/*
 * Builds the console's main window in code: the tool bar, the menus and pop-up menus, the tree,
 * diagram and alarm panels, and a six-panel status bar. Every menu action and tool button runs the
 * command in m_commands named by its object name, and the controllers created in the constructor
 * register their commands in that table. The constructor must create the controllers before
 * FormCreate, because applying the language disables every control whose name has no command. The
 * window then opens the UDP endpoint, sets up the timed alarm save and starts it after login, and
 * lets the alarm controller hold a close until its save ends. It also filters application-wide key
 * and wheel events for F3, the test-menu keys and the diagram.
 */
#include "app/UMain.h"

#include "app/window_lock.h"

#include "alarms/gui/alarm_list_view.h"
#include "alarms/gui/alarm_menu_controller.h"
#include "app/UPublish.h"
#include "app/adapter_controller.h"
#include "app/system_beep.h"
#include "app/user_controller.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "devices/gui/search_controller.h"
#include "i18n/gui/form_translators.h"
#include "i18n/gui/untSetLang.h"
#include "storage/adapter_info.h"
#include "storage/profile_file.h"
#include "topology/diagram/gui/diagram_view.h"
#include "topology/gui/arrangement_controller.h"
#include "topology/gui/diagram_controller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace rw {

namespace {

// The window title before applyCaption runs, and the last fallback for the [sys] MainCaption entry
// when the caption rule cannot be read.
const char *const kDefaultTitle = "Raduvedov_AD";

// One tool button: its object name, which is also the command it runs, its caption and its
// standard icon.
struct ToolButtonDef
{
    const char *name;
    const char *caption;
    QStyle::StandardPixmap icon;
};

// The tool bar, left to right.
const ToolButtonDef kToolButtons[] = {
    {"ToolButton9", "用户设置", QStyle::SP_DirHomeIcon},
    {"ToolButton8", "导入网络拓扑文件", QStyle::SP_DialogOpenButton},
    {"ToolButton12", "导出网络拓扑文件", QStyle::SP_DialogSaveButton},
    {"ToolButton6", "放大图形", QStyle::SP_ArrowUp},
    {"ToolButton10", "缩小图形", QStyle::SP_ArrowDown},
    {"ToolButton7", "搜索设备", QStyle::SP_BrowserReload},
    {"ToolButton1", "保存设备成形", QStyle::SP_DialogApplyButton},
    {"ToolButton2", "取消设备成形", QStyle::SP_DialogDiscardButton},
    {"ToolButton14", "批量设置设备IP", QStyle::SP_ComputerIcon},
    {"ToolButton15", "批量设置监控IP", QStyle::SP_DriveNetIcon},
    {"btnShowHide", "隐藏左列表", QStyle::SP_ArrowLeft},
    {"btnHideWarn", "隐藏告警列表", QStyle::SP_ArrowDown},
};

// Restores the cursor however the scope is left.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmMain::TFrmMain(CoreSession &session, MainWindowOptions options, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_options(std::move(options))
{
    setObjectName(QStringLiteral("FrmMain"));
    // This title holds only until applyCaption sets the configured one.
    setWindowTitle(QString::fromLatin1(kDefaultTitle));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setProperty("FontCharset", 134); // GB2312
    buildTimers();
    buildToolBar();
    buildMenus();
    buildPopupMenus();
    buildPanels();
    buildStatusBar();

    // The lock is made before the controllers because UserController is given it, and showEvent
    // later waits on it for the login.
    m_lock = new WindowLock(this, this);
    m_search = new SearchController(m_session, *this, m_commands, this);
    m_diagram = new DiagramController(m_session, *this, m_commands, this);
    // Lets the diagram controller start a search through the search controller without holding a
    // pointer to it.
    m_diagram->searchWith = [this](const std::function<void()> &fill) { m_search->SearchWith(fill); };
    m_alarmMenu = new AlarmMenuController(m_session, *this, m_commands, this);
    m_deviceMenu = new DeviceMenuController(m_session, *this, m_commands, this);
    m_adapters = new AdapterController(m_session, this, m_commands, this);
    m_batches = new BatchController(m_session, *this, m_commands, this);
    m_arrangements = new ArrangementController(m_session, *this, m_commands, this);
    m_users = new UserController(m_session, this, *m_lock, m_commands, this);
    // These are the commands the window handles itself; they go into the same table the
    // controllers were given.
    m_commands.add(QStringLiteral("N_Lang"), [this] { N_LangClick(); });
    m_commands.add(QStringLiteral("N25"), [this] { N25Click(); });
    m_commands.add(QStringLiteral("N30"), [this] { N30Click(); });
    m_session.builder.arranger().setTestMemo(this);
    // When the options inject no beep, the window owns a SystemBeep, and the monitor gets
    // whichever of the two applies.
    if (!m_options.beep)
        m_systemBeep = std::make_unique<SystemBeep>();
    m_session.monitor.setBeep(m_options.beep ? m_options.beep : m_systemBeep.get());
    // New alarms scroll the alarm list to its last row.
    m_session.monitor.setScrollAlarms([this] { ListView1->scrollToBottom(); });

    // This must come after every controller has been created: ApplyMainLanguage ends with
    // markUnavailable, which disables each control whose command is not yet registered.
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    // The endpoint stops delivering before the window goes.
    m_session.endpoint.setReceiver({});
    m_session.endpoint.CloseEndpoint();
    // Removes the application-wide filter that FormCreate installed; the qApp check covers the
    // case where no application object exists any more.
    if (qApp)
        qApp->removeEventFilter(this);
    // The session outlives the window, so every hook it holds into the window is cleared here: the
    // test memo, the beep (possibly m_systemBeep, which dies with the window), the scroll callback
    // and the notify target.
    m_session.builder.arranger().setTestMemo(nullptr);
    m_session.monitor.setBeep(nullptr);
    m_session.monitor.setScrollAlarms({});
    m_session.alarms.setNotifyTarget(nullptr);
}

QAction *TFrmMain::addMenuAction(QMenu *menu, const QString &name, const QString &caption)
{
    // The action looks up its command by name only when triggered, so a command registered after
    // the menu is built is still found. m_commandControls lets markUnavailable disable the action
    // when no command is registered.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    menu->addAction(a);
    connect(a, &QAction::triggered, this, [this, name] { m_commands.run(name); });
    m_commandControls << a;
    return a;
}

void TFrmMain::logError(const QString &text) const
{
    m_session.errorLog.LogError(text);
}

QString TFrmMain::unavailableText() const
{
    // langId 1 gives the English text; any other id gives the Chinese one.
    return m_session.console.langId == 1 ? QStringLiteral("Not available yet")
                                         : QStringLiteral("此功能尚未提供");
}

void TFrmMain::markUnavailable()
{
    // Controls with no registered command are disabled, with the reason as their tool tip.
    // Controls that do have a command are left untouched, so this call never enables anything.
    const QString why = unavailableText();
    for (QObject *control : std::as_const(m_commandControls)) {
        if (m_commands.has(control->objectName()))
            continue;
        if (auto *a = qobject_cast<QAction *>(control)) {
            a->setEnabled(false);
            a->setToolTip(why);
        } else if (auto *b = qobject_cast<QToolButton *>(control)) {
            b->setEnabled(false);
            b->setToolTip(why);
        }
    }
}

void TFrmMain::buildTimers()
{
    // An interval of 0 or less leaves Qt's default interval, so TimerSave gets no interval here.
    auto make = [this](const char *name, int interval) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        if (interval > 0)
            t->setInterval(interval);
        return t;
    };
    // The time-outs of commands and batch runs belong to the console's
    // operation, not to the window.
    TimerInval = make("TimerInval", 10000);
    TimerSave = make("TimerSave", 0);
}

void TFrmMain::buildToolBar()
{
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setProperty("Tag", 999); // the bar keeps its design-time texts
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, ToolBar2);
    // Each button's object name is its command name. ToolButton7 is also kept as a member for
    // ToolButton7Click's enabled check.
    for (const ToolButtonDef &def : kToolButtons) {
        auto *b = new QToolButton(ToolBar2);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setText(QString::fromUtf8(def.caption));
        // The tool tip starts as the caption, and ApplyMainLanguage sets it back to the translated
        // caption.
        b->setToolTip(b->text());
        b->setIcon(style()->standardIcon(def.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        ToolBar2->addWidget(b);
        const QString name = b->objectName();
        if (name == QLatin1String("ToolButton7"))
            ToolButton7 = b;
        // The name is captured by value because the lambda outlives the loop.
        connect(b, &QToolButton::clicked, this, [this, name] { m_commands.run(name); });
        m_commandControls << b;
    }

    // Automatic refresh controls sit at the right end of the tool bar.
    auto *spacer = new QWidget(ToolBar2);
    spacer->setObjectName(QStringLiteral("ToolBarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar2->addWidget(spacer);
    auto *refresh = new QWidget(ToolBar2);
    refresh->setObjectName(QStringLiteral("PRefresh"));
    auto *rl = new QHBoxLayout(refresh);
    rl->setContentsMargins(8, 0, 8, 0);
    ChRef = new QCheckBox(QStringLiteral("自动刷新拓扑图"), refresh);
    ChRef->setObjectName(QStringLiteral("ChRef"));
    Label1 = new QLabel(QStringLiteral("刷新时间间隔："), refresh);
    Label1->setObjectName(QStringLiteral("Label1"));
    CbInterval = new QComboBox(refresh);
    CbInterval->setObjectName(QStringLiteral("CbInterval"));
    // These are captions only: refreshIntervalIndex hands out the index, and FormCreate selects
    // index 1, "30 S".
    CbInterval->addItems({QStringLiteral("10 S"), QStringLiteral("30 S"), QStringLiteral("1  M"),
                          QStringLiteral("10 M"), QStringLiteral("30 M"), QStringLiteral("60 M")});
    rl->addWidget(ChRef);
    rl->addSpacing(12);
    rl->addWidget(Label1);
    rl->addWidget(CbInterval);
    ToolBar2->addWidget(refresh);
    // The ChRef command runs on user clicks only, since setChecked from code does not emit
    // clicked. ChRef is not in m_commandControls, so markUnavailable does not touch it.
    connect(ChRef, &QCheckBox::clicked, this, [this] { m_commands.run(QStringLiteral("ChRef")); });
}

void TFrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *sys = bar->addMenu(QStringLiteral("系统"));
    sys->setObjectName(QStringLiteral("N1"));
    QAction *n5 = addMenuAction(sys, QStringLiteral("N5"), QStringLiteral("Change Skin"));
    n5->setVisible(false); // the Qt style is the skin; the entry is never shown
    // Kept as a member because FormCreate shows or hides this entry, and its separator, according
    // to the system language.
    N_Lang = addMenuAction(sys, QStringLiteral("N_Lang"), QStringLiteral("语言设置"));
    QAction *langSep = sys->addSeparator();
    langSep->setObjectName(QStringLiteral("N_Lang_line"));
    addMenuAction(sys, QStringLiteral("N26"), QStringLiteral("指定网卡"));
    sys->addSeparator()->setObjectName(QStringLiteral("N27"));
    addMenuAction(sys, QStringLiteral("N25"), QStringLiteral("退出"));

    QMenu *tools = bar->addMenu(QStringLiteral("工具"));
    tools->setObjectName(QStringLiteral("N2"));
    addMenuAction(tools, QStringLiteral("N9"), QStringLiteral("搜索设备"));
    addMenuAction(tools, QStringLiteral("N36"), QStringLiteral("设定搜索类型"));
    addMenuAction(tools, QStringLiteral("N10"), QStringLiteral("告警信息定时保存设定"));
    addMenuAction(tools, QStringLiteral("N8"), QStringLiteral("手动添加设备"));
    addMenuAction(tools, QStringLiteral("N_BatchIP"), QStringLiteral("批量设置设备IP(&B)"));
    // Hidden here, and hidden again in FormCreate after the language has been applied.
    N16 = addMenuAction(tools, QStringLiteral("N16"), QStringLiteral("批量重启设备"));
    N16->setVisible(false);

    N_Help = bar->addMenu(QStringLiteral("帮助"));
    N_Help->setObjectName(QStringLiteral("N_Help"));
    addMenuAction(N_Help, QStringLiteral("N30"), QStringLiteral("关于"));

    N_Test = bar->addMenu(QStringLiteral("Test(&T)"));
    N_Test->setObjectName(QStringLiteral("N_Test"));
    addMenuAction(N_Test, QStringLiteral("GetItem1"), QStringLiteral("GetItem(&G)"));
    addMenuAction(N_Test, QStringLiteral("showMem21"), QStringLiteral("showMem2(&S)"));
    addMenuAction(N_Test, QStringLiteral("ShowDevice1"), QStringLiteral("ShowDevice(&D)"));
    addMenuAction(N_Test, QStringLiteral("ClearMemo21"), QStringLiteral("ClearMemo2(&C)"));
    addMenuAction(N_Test, QStringLiteral("TestIPAndSubNet1"), QStringLiteral("TestIPAndSubNet"));
    addMenuAction(N_Test, QStringLiteral("N_TestAddAlarm"), QStringLiteral("添加告警信息"));
    addMenuAction(N_Test, QStringLiteral("N_TestLoadDevices"), QStringLiteral("从文件加载设备"));
    addMenuAction(N_Test, QStringLiteral("N_TestExportDevices"), QStringLiteral("导出设备到文件"));
    // The test menu stays hidden until setTestMode(true), which Ctrl+Alt+T can lead to after the
    // password check.
    N_Test->menuAction()->setVisible(false);
}

void TFrmMain::buildPopupMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    addMenuAction(PopupMenu1, QStringLiteral("MAC1"), QStringLiteral("Web设置"));
    addMenuAction(PopupMenu1, QStringLiteral("DName"), QStringLiteral("设备名称"));
    addMenuAction(PopupMenu1, QStringLiteral("IP1"), QStringLiteral("IP地址"));
    addMenuAction(PopupMenu1, QStringLiteral("N11"), QStringLiteral("恢复出厂设置"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N15"));
    QAction *on =
        addMenuAction(PopupMenu1, QStringLiteral("actStartWebService1"), QStringLiteral("启动WEB服务"));
    on->setProperty("Tag", 1);
    on->setProperty("action", QStringLiteral("actStartWebService"));
    QAction *off =
        addMenuAction(PopupMenu1, QStringLiteral("actStopWebService1"), QStringLiteral("停止WEB服务"));
    off->setProperty("Tag", 0);
    off->setProperty("action", QStringLiteral("actStopWebService"));
    addMenuAction(PopupMenu1, QStringLiteral("N17"), QStringLiteral("告警类型设置"));
    // A fixed configuration switch hides the web-service pair, and the alarm
    // input entry is never offered; the commands behind them stay available.
    for (QAction *hidden : {on, off, findChild<QAction *>(QStringLiteral("N17"))})
        hidden->setVisible(false);
    // The three entries are hidden again before each showing, so they stay hidden even if
    // something has made them visible since.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        for (const char *n : {"actStartWebService1", "actStopWebService1", "N17"})
            if (auto *a = findChild<QAction *>(QString::fromLatin1(n)))
                a->setVisible(false);
    });

    // The alarm list's context menu, opened from its request in buildPanels.
    PMAlarmInfo = new QMenu(this);
    PMAlarmInfo->setObjectName(QStringLiteral("PMAlarmInfo"));
    addMenuAction(PMAlarmInfo, QStringLiteral("N_ClearAlarms"), QStringLiteral("清除告警消息"));
    addMenuAction(PMAlarmInfo, QStringLiteral("N_SaveAlarms"), QStringLiteral("保存告警日志"));
    addMenuAction(PMAlarmInfo, QStringLiteral("N_QueryAlarms"), QStringLiteral("告警日志查询"));
}

void TFrmMain::buildPanels()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("PMain"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *vsplit = new QSplitter(Qt::Vertical, central);
    vsplit->setObjectName(QStringLiteral("PWork"));
    auto *hsplit = new QSplitter(Qt::Horizontal, vsplit);
    hsplit->setObjectName(QStringLiteral("PTop"));

    // The tree shows the session's tree model, is read only, and has no context menu.
    PTree = new QWidget(hsplit);
    PTree->setObjectName(QStringLiteral("PTree"));
    auto *treeLayout = new QVBoxLayout(PTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeView(PTree);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::PreventContextMenu);
    TreeView1->setModel(&m_session.tree);
    treeLayout->addWidget(TreeView1);

    PCad = new QWidget(hsplit);
    PCad->setObjectName(QStringLiteral("PCad"));
    auto *cadLayout = new QVBoxLayout(PCad);
    cadLayout->setContentsMargins(0, 0, 0, 0);
    PageControl2 = new QTabWidget(PCad);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *tab2 = new QWidget(PageControl2);
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    auto *tab2Layout = new QVBoxLayout(tab2);
    tab2Layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QFrame(tab2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto *sbLayout = new QVBoxLayout(ScrollBox1);
    sbLayout->setContentsMargins(0, 0, 0, 0);
    // The view draws the session's diagram document, and the event filters installed below stop
    // the wheel over it.
    m_view = new DiagramView(&m_session.diagram, ScrollBox1);
    m_view->setObjectName(QStringLiteral("MyCAD1"));
    m_view->setProperty("Tag", 999);
    sbLayout->addWidget(m_view);
    tab2Layout->addWidget(ScrollBox1, 1);
    // CBIP stays hidden. It holds the manual address list that manualList and setManualList read
    // and write, and showEvent fills it.
    CBIP = new QComboBox(tab2);
    CBIP->setObjectName(QStringLiteral("CBIP"));
    CBIP->setVisible(false);
    CBIP->setProperty("Tag", 999); // addresses, not texts
    Memo2 = new QPlainTextEdit(tab2);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    // The hidden test memo. testMemoFirstLine reads its first line, "0" here, and testMemoText
    // reads all of it.
    Memo2->setPlainText(QStringLiteral("0\n测试用"));
    Memo2->setMaximumHeight(90);
    Memo2->setVisible(false);
    tab2Layout->addWidget(Memo2);
    PageControl2->addTab(tab2, QStringLiteral("设备拓扑图"));
    cadLayout->addWidget(PageControl2);

    hsplit->addWidget(PTree);
    hsplit->addWidget(PCad);
    hsplit->setStretchFactor(0, 0);
    hsplit->setStretchFactor(1, 1);
    hsplit->setSizes({184, 1000});
    // Handle 1 is the one between the tree and the diagram. The tree keeps its width when the
    // window grows, because its stretch factor is 0.
    hsplit->handle(1)->setObjectName(QStringLiteral("spDevTree"));

    PageControl1 = new QTabWidget(vsplit);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *tab1 = new QWidget(PageControl1);
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto *tab1Layout = new QVBoxLayout(tab1);
    tab1Layout->setContentsMargins(0, 0, 0, 0);
    ListView1 = new AlarmListView(&m_session.alarms, tab1);
    ListView1->setMessages(m_session.console.messages);
    // The requested point is mapped from the viewport, and the pop-up opens at that screen
    // position.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PMAlarmInfo->popup(ListView1->viewport()->mapToGlobal(p)); });
    tab1Layout->addWidget(ListView1);
    PageControl1->addTab(tab1, QStringLiteral("当前告警"));

    vsplit->addWidget(hsplit);
    vsplit->addWidget(PageControl1);
    vsplit->setStretchFactor(0, 1);
    vsplit->setStretchFactor(1, 0);
    vsplit->setSizes({560, 200});
    // The alarm pane keeps its height when the window grows, and its handle gets a name of its
    // own.
    vsplit->handle(1)->setObjectName(QStringLiteral("spWarning"));

    outer->addWidget(vsplit);
    setCentralWidget(central);

    // The wheel neither scrolls nor zooms the diagram.
    ScrollBox1->installEventFilter(this);
    m_view->installEventFilter(this);
    for (QWidget *w : m_view->findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TFrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // The panel widths from left to right. The sixth panel alone takes the spare width, because
    // its stretch is 1.
    const int widths[] = {60, 150, 60, 180, 40, 50};
    for (int i = 0; i < 6; ++i) {
        auto *l = new QLabel(bar);
        l->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        l->setMinimumWidth(widths[i]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        bar->addWidget(l, i == 5 ? 1 : 0);
        m_panels.push_back(l);
    }
}

QString TFrmMain::statusPanelText(int panel) const
{
    // An index outside the panels gives an empty string, and setStatusPanelText ignores such an
    // index.
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel)->text() : QString();
}

void TFrmMain::setStatusPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < m_panels.size())
        m_panels.at(panel)->setText(text);
}

bool TFrmMain::testMode() const
{
    return m_session.console.testMode;
}

void TFrmMain::FormCreate()
{
    Console &c = m_session.console;
    SetBrowserEmulation();

    // The language menu is offered only where the system speaks Chinese.
    const QString sysLang = m_options.systemLanguageName ? m_options.systemLanguageName()
                                                         : QLocale::system().nativeLanguageName();
    // The options can supply the language name in place of the system locale's native name.
    const bool chinese = IsChineseSystem(sysLang);
    N_Lang->setVisible(chinese);
    if (auto *sep = findChild<QAction *>(QStringLiteral("N_Lang_line")))
        sep->setVisible(chinese);

    MulFormLang1 = new TMulFormLang(this);
    MulFormLang1->setObjectName(QStringLiteral("MulFormLang1"));
    MulFormLang1->setIncludeListViewHead(true); // the alarm list's column titles
    MulMenuLang1 = new TMulMenuLang(this);
    MulMenuLang1->setObjectName(QStringLiteral("MulMenuLang1"));
    MulMenuLang1->setMenu(menuBar());
    // Both translators read their language files under the console's home directory.
    MulFormLang1->setHome(c.home.root());
    MulMenuLang1->setHome(c.home.root());
    // The alarm store notifies this window from now on, and the destructor clears this again.
    m_session.alarms.setNotifyTarget(this);

    try {
        ApplyMainLanguage();
    } catch (const Error &e) {
        // A language file that cannot be written must not cost the operator
        // the window: the failure is logged and the set-up goes on.
        logError(ApplicationExceptionText(QStringLiteral("TFrmMain"), e.message(), LastSystemErrorCode()));
        // ApplyMainLanguage did not reach its own markUnavailable, so it runs here instead.
        markUnavailable();
    }

    // The window starts with the test menu and memo hidden, whatever the console's flag was
    // before.
    setTestMode(false);

    DiagramDocument &diagram = m_session.diagram;
    // The diagram starts at the origin, unzoomed, on a 2000 by 2000 area.
    diagram.setDiagramPosition(QPointF(0, 0));
    diagram.setZoom(1.0);
    diagram.setSize(QSizeF(2000, 2000));

    openEndpoint();
    ChRef->setChecked(false);
    CbInterval->setCurrentIndex(1);
    // From here on, relative paths resolve against the console's home directory.
    QDir::setCurrent(c.home.root());

    setAutoRefreshCaptions();
    N16->setVisible(false);

    // Window messages are previewed for the whole window (F3, Ctrl+Alt+T/H).
    qApp->installEventFilter(this);
}

void TFrmMain::openEndpoint()
{
    // The options can turn the endpoint off; then no socket is opened and no warning is shown.
    if (!m_options.openEndpoint)
        return;
    try {
        m_session.OpenEndpoint();
    } catch (const Error &e) {
        // The window still opens (every send then reports the network error),
        // but the operator must know that nothing will be heard.
        logError(QStringLiteral("Open UDP endpoint error, reason: ") + e.message());
        const quint16 port = m_session.endpoint.listenPort();
        const bool english = m_session.console.langId == 1;
        // The text depends on whether the error message contains "in use", and langId 1 selects
        // English.
        const QString text =
            e.message().contains(QLatin1String("in use"))
                ? (english
                       ? QStringLiteral("UDP port %1 is in use (another console may be running on this PC): "
                                        "this console hears no device.")
                       : QStringLiteral(
                             "UDP端口 %1 "
                             "已被占用（可能本机已有另一个控制台在运行），本控制台收不到任何设备的消息。"))
                      .arg(port)
                : (english ? QStringLiteral("The UDP port %1 cannot be opened: %2").arg(port).arg(e.message())
                           : QStringLiteral("无法打开UDP端口 %1：%2").arg(port).arg(e.message()));
        m_session.console.messages->warning(english ? QStringLiteral("Warning") : QStringLiteral("警告"),
                                            text);
    }
}

void TFrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Runs once. The first show loads CBIP and sets the timed save up; later shows, such as after
    // a minimize, do nothing more.
    if (m_shown)
        return;
    m_shown = true;
    m_search->LoadManualListIntoCBIP();
    // Nothing runs behind the login dialog: the timed save is set up now and
    // starts ticking (and saves what a killed run left) once it succeeds.
    m_alarmMenu->SetupTimedSave();
    m_lock->afterLogin([this] { m_alarmMenu->StartTimedSave(); });
}

void TFrmMain::closeEvent(QCloseEvent *e)
{
    // While rows are left to save, the close is refused. The controller calls close() again once
    // its save has ended, which brings the close back through here.
    if (!m_alarmMenu->readyToClose([this] { close(); })) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void TFrmMain::setAutoRefreshCaptions()
{
    const quint16 id = m_session.console.langId;
    // langId 1 sets the English captions and 0 the Chinese ones; any other id leaves the current
    // texts as they are.
    if (id == 1) {
        ChRef->setText(QStringLiteral("Auto Refresh Topology"));
        Label1->setText(QStringLiteral("Refresh interval:"));
    } else if (id == 0) {
        ChRef->setText(QStringLiteral("自动刷新拓扑图"));
        Label1->setText(QStringLiteral("刷新时间间隔："));
    }
}

void TFrmMain::ApplyMainLanguage()
{
    MessageCatalog &cat = m_session.catalog;
    Language &lang = m_session.language;

    // The form and menu texts are applied first, then the caption, the catalog's messages and both
    // pop-up menus.
    ApplyLanguage(MulFormLang1, MulMenuLang1, lang);
    applyCaption();
    ApplyLanguage(nullptr, cat.mLangMsgs, lang);
    TranslatePopupMenu(PopupMenu1, true, lang);
    TranslatePopupMenu(PMAlarmInfo, true, lang);

    // Only panels 0, 2 and 4 get texts here; panels 1, 3 and 5 are not touched.
    setStatusPanelText(0, cat.GetMsgText("N_IPAddr"));
    setStatusPanelText(2, cat.GetMsgText("N_MACAddr"));
    setStatusPanelText(4, cat.GetMsgText("N_Description"));

    // Translation has changed the captions, so each named tool button's tip follows its text
    // again. Qt's internal buttons, whose names start with qt_, are skipped.
    for (QToolButton *b : ToolBar2->findChildren<QToolButton *>())
        if (!b->objectName().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")))
            b->setToolTip(b->text());

    m_session.registry.refreshTexts();
    m_session.tree.refreshTexts();
    cat.LoadLangTxt();
    // This must run last: the tool tips set above would otherwise overwrite the reason shown on
    // controls that have no command.
    markUnavailable();
}

void TFrmMain::applyCaption()
{
    QString title;
    QString caption;
    // A readCaption in the options replaces the settings' caption rule.
    if (m_options.readCaption) {
        std::tie(title, caption) = m_options.readCaption();
    } else {
        try {
            const CaptionRule rule = m_session.settings.ReadCaptionRule();
            title = rule.applicationTitle;
            caption = rule.windowCaption;
        } catch (const Error &e) {
            logError(e.message());
            // If the rule cannot be read, both title and caption come from [sys] MainCaption in
            // the settings file, or from kDefaultTitle when that entry is absent.
            title = caption = ProfileFile(m_session.settings.fileName())
                                  .readString(QStringLiteral("sys"), QStringLiteral("MainCaption"),
                                              QString::fromLatin1(kDefaultTitle));
        }
    }
    // The display name is emptied so that Qt adds nothing to the window title beyond the caption
    // set below.
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationName(title);
    setWindowTitle(caption);
    // The help menu stays hidden whatever ShowHelp says.
    N_Help->menuAction()->setVisible(false);
}

void TFrmMain::N_LangClick()
{
    TfrmSetLang dialog(&m_session.language, m_session.settings, this);
    // Only an accepted dialog re-applies the language.
    if (dialog.exec() == QDialog::Accepted)
        LanguageChanged();
}

void TFrmMain::LanguageChanged()
{
    // The wait cursor is restored when this function is left, including by an exception.
    WaitCursor busy;
    ApplyMainLanguage();
    // Posted rather than handled at once: the (1, 1) message arrives after this returns and,
    // through handleConsoleMessage, runs the ToolButton7 search once the login has succeeded.
    QCoreApplication::postEvent(this, new ConsoleMessageEvent(1, 1));
    setAutoRefreshCaptions();
}

void TFrmMain::N30Click()
{
    TFrmPublish dialog(&m_session.language, this);
    dialog.exec();
}

void TFrmMain::setTestMode(bool on)
{
    // The console flag, the test menu and the memo are switched together, and handleKey checks
    // both the flag and the memo.
    m_session.console.testMode = on;
    N_Test->menuAction()->setVisible(on);
    Memo2->setVisible(on);
}

void TFrmMain::ToolButton7Click()
{
    // A disabled ToolButton7, during a search or with no command, makes this do nothing. This also
    // holds for F3 and for the posted (1, 1) message.
    if (ToolButton7->isEnabled())
        m_commands.run(QStringLiteral("ToolButton7"));
}

void TFrmMain::N25Click()
{
    close();
}

void TFrmMain::FitDiagram()
{
    m_diagram->FitDiagram();
}

// --- the narrow interfaces ------------------------------------------------------

QStringList TFrmMain::manualList() const
{
    QStringList list;
    // Each address is trimmed of surrounding spaces.
    for (int i = 0; i < CBIP->count(); ++i)
        list << CBIP->itemText(i).trimmed();
    return list;
}

void TFrmMain::setManualList(const QStringList &addresses)
{
    CBIP->clear();
    CBIP->addItems(addresses);
}

bool TFrmMain::autoRefreshChecked() const
{
    return ChRef->isChecked();
}

void TFrmMain::setAutoRefreshChecked(bool checked)
{
    ChRef->setChecked(checked);
}

int TFrmMain::refreshIntervalIndex() const
{
    return CbInterval->currentIndex();
}

void TFrmMain::showDiagramPage()
{
    if (auto *tab = findChild<QWidget *>(QStringLiteral("TabSheet2")))
        PageControl2->setCurrentWidget(tab);
}

QString TFrmMain::testMemoFirstLine() const
{
    // The first text block is the memo's first line; an empty memo gives an empty string.
    return Memo2->document()->firstBlock().text();
}

bool TFrmMain::buildDiagramAfterSearch(BuildProgress &progress)
{
    return m_diagram->BuildDiagramAfterSearch(progress);
}

void TFrmMain::setSearchRunning(bool running)
{
    // Everything that would start a search or another operation that waits
    // for an answer (and so changes the pending operation).
    static const char *const kBlocked[] = {"ToolButton7",
                                           "N9",
                                           "N36",
                                           "N8",
                                           "N_Lang",
                                           "ChRef",
                                           "MAC1",
                                           "DName",
                                           "IP1",
                                           "N11",
                                           "actStartWebService1",
                                           "actStopWebService1",
                                           "N17",
                                           "N_TestLoadDevices",
                                           // What reads or changes the devices while a pass has emptied them.
                                           "ToolButton8",
                                           "ToolButton12",
                                           "ToolButton1",
                                           "ToolButton2",
                                           "ToolButton14",
                                           "ToolButton15",
                                           "N_BatchIP",
                                           "N16",
                                           "N_TestExportDevices"};
    // A name that is not found, or is found as neither an action nor a widget, is skipped.
    for (const char *name : kBlocked) {
        QObject *o = findChild<QObject *>(QString::fromLatin1(name));
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(!running);
        else if (auto *w = qobject_cast<QWidget *>(o))
            w->setEnabled(!running);
    }
    if (!running)
        markUnavailable(); // what has no handler stays disabled
}

QToolButton *TFrmMain::toolButton(const QString &objectName) const
{
    return ToolBar2->findChild<QToolButton *>(objectName);
}

QAction *TFrmMain::menuAction(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void TFrmMain::popupDeviceMenu()
{
    // The device pop-up opens at the mouse cursor.
    PopupMenu1->popup(QCursor::pos());
}

QString TFrmMain::testMemoText() const
{
    return Memo2->toPlainText();
}

void TFrmMain::clearMemo()
{
    Memo2->clear();
}

void TFrmMain::memoLine(const QString &text)
{
    Memo2->appendPlainText(text);
}

// --- messages and keys ----------------------------------------------------------------

void TFrmMain::handleConsoleMessage(int wParam, long long lParam)
{
    // wParam selects the case, and lParam matters only for case 1. Unknown values are ignored.
    switch (wParam) {
    case 1:
        // Only lParam 1 starts a search, and only once the window lock reports that the login is
        // done.
        if (lParam == 1)
            m_lock->afterLogin([this] { ToolButton7Click(); });
        break;
    case 256:
        // Brings the window forward, restoring it first when it is minimized.
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
        break;
    case 3333:
        // Once: a 3333 that arrives while the pending events are being
        // processed is already served by that.
        if (!m_processingPending) {
            m_processingPending = true;
            QCoreApplication::processEvents();
            m_processingPending = false;
        }
        break;
    case 9999:
        // The dialog has let go of the window itself (the lock).
        m_session.console.batchWindow = nullptr;
        break;
    default:
        break;
    }
}

bool TFrmMain::event(QEvent *e)
{
    // Console messages are consumed here; every other event goes through QMainWindow.
    if (e->type() == ConsoleMessageEvent::eventType()) {
        auto *m = static_cast<ConsoleMessageEvent *>(e);
        handleConsoleMessage(m->wParam(), m->lParam());
        return true;
    }
    return QMainWindow::event(e);
}

void TFrmMain::wheelEvent(QWheelEvent *e)
{
    // Wheel events that reach the window itself are accepted and dropped, so they go no further.
    e->accept();
}

bool TFrmMain::handleKey(QKeyEvent *ke)
{
    // Other modifier bits, such as the keypad flag, are masked off before comparing, so F3 matches
    // only with none of the four pressed.
    const Qt::KeyboardModifiers mods =
        ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (ke->key() == Qt::Key_F3 && mods == Qt::NoModifier) {
        // F3 is consumed even while the window is disabled; it searches only when the window is
        // enabled.
        if (isEnabled())
            ToolButton7Click();
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier)) {
        if (ke->key() == Qt::Key_T) {
            // Ctrl+Alt+T asks for the password unless the test menu and memo are already shown,
            // and Ctrl+Alt+H hides them. Both key combinations are consumed either way.
            if (!testMode() || !Memo2->isVisible())
                askForTestMenu();
            return true;
        }
        if (ke->key() == Qt::Key_H) {
            if (testMode() || Memo2->isVisible())
                setTestMode(false);
            return true;
        }
    }
    return false;
}

void TFrmMain::askForTestMenu()
{
    MessageService *box = m_session.console.messages;
    // Cancel on the warning or on the password prompt returns without any change.
    if (!box->warningOkCancel(
            QStringLiteral("warning"),
            QStringLiteral("This Operation will pop-up test menu,do you wish to continue?")))
        return;
    const auto entered = box->inputText(QStringLiteral("Password check"),
                                        QStringLiteral("Pls enter the password... "), QString());
    if (!entered)
        return;
    // The expected password comes from the options or, otherwise, from the settings for the
    // console clock's current date.
    const QString expected = m_options.testPassword
                                 ? m_options.testPassword()
                                 : m_session.settings.TestPassword(m_session.console.clock->now().date());
    // An empty expected password never turns test mode on.
    if (!expected.isEmpty() && *entered == expected)
        setTestMode(true);
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Wheel events aimed at the diagram box or anything inside it are eaten; all others pass
        // on.
        if (w && (w == ScrollBox1 || ScrollBox1->isAncestorOf(w)))
            return true;
        return QMainWindow::eventFilter(watched, e);
    }
    if (e->type() == QEvent::KeyPress) {
        // Only keys aimed at this window (not at a dialog on top of it).
        auto *w = qobject_cast<QWidget *>(watched);
        // The window() check excludes dialogs, which are children of this window but windows of
        // their own. Keys that handleKey does not take pass on.
        if (w && (w == this || isAncestorOf(w)) && w->window() == this)
            if (handleKey(static_cast<QKeyEvent *>(e)))
                return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace rw
