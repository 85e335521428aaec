#include "app/UMain.h"

#include "alarms/alarm_list.h"
#include "alarms/gui/alarm_list_view.h"
#include "app/UPublish.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "i18n/gui/form_translators.h"
#include "i18n/gui/untSetLang.h"
#include "i18n/language.h"
#include "i18n/message_catalog.h"
#include "storage/error_log.h"
#include "protocol/codec.h"
#include "protocol/reply_dispatcher.h"
#include "protocol/udp_endpoint.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram_build.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace rw {

namespace {

const char *const kDefaultTitle = "Raduvedov_AD";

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

// The number that stands behind a prefix of that length (at most 10
// characters), 0 when it is not a number.
int numberAfterPrefix(const QString &text, const QString &prefix)
{
    bool ok = false;
    const int n = text.mid(prefix.size(), 10).toInt(&ok);
    return ok ? n : 0;
}

// Restores the cursor however the scope is left.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmMain::TFrmMain(const MainWindowContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    Q_ASSERT(m_ctx.console && m_ctx.catalog && m_ctx.alarms);
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromLatin1(kDefaultTitle));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setProperty("FontCharset", 134); // GB2312
    m_deviceNumPrefix = MessageCatalog::defaultText("N_DeviceNum");
    buildTimers();
    buildToolBar();
    buildMenus();
    buildPopupMenus();
    buildPanels();
    buildStatusBar();
    buildDiagramPage();
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QAction *TFrmMain::addMenuAction(QMenu *menu, const QString &name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    menu->addAction(a);
    connect(a, &QAction::triggered, this, [this, name] {
        if (onCommand)
            onCommand(name);
    });
    return a;
}

void TFrmMain::buildTimers()
{
    auto make = [this](const char *name, int interval) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        if (interval > 0)
            t->setInterval(interval);
        return t;
    };
    Timer1 = make("Timer1", 0);
    Timer1->setSingleShot(false);
    TimerInval = make("TimerInval", 10000);
    TimerSave = make("TimerSave", 0);
    TimBatchEdtIP = make("TimBatchEdtIP", 0);
    connect(TimBatchEdtIP, &QTimer::timeout, this, &TFrmMain::TimBatchEdtIPTimer);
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
    for (const ToolButtonDef &def : kToolButtons) {
        auto *b = new QToolButton(ToolBar2);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setText(QString::fromUtf8(def.caption));
        b->setToolTip(b->text());
        b->setIcon(style()->standardIcon(def.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        ToolBar2->addWidget(b);
        const QString name = b->objectName();
        if (name == QLatin1String("ToolButton7")) {
            ToolButton7 = b;
            connect(b, &QToolButton::clicked, this, &TFrmMain::ToolButton7Click);
        } else {
            connect(b, &QToolButton::clicked, this, [this, name] {
                if (onCommand)
                    onCommand(name);
            });
        }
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
    CbInterval->addItems({QStringLiteral("10 S"), QStringLiteral("30 S"), QStringLiteral("1  M"),
                          QStringLiteral("10 M"), QStringLiteral("30 M"), QStringLiteral("60 M")});
    rl->addWidget(ChRef);
    rl->addSpacing(12);
    rl->addWidget(Label1);
    rl->addWidget(CbInterval);
    ToolBar2->addWidget(refresh);
    connect(ChRef, &QCheckBox::clicked, this, [this] {
        if (onCommand)
            onCommand(QStringLiteral("ChRef"));
    });
    connect(CbInterval, &QComboBox::activated, this, [this] {
        if (onCommand)
            onCommand(QStringLiteral("CbInterval"));
    });
}

void TFrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *sys = bar->addMenu(QStringLiteral("系统"));
    sys->setObjectName(QStringLiteral("N1"));
    QAction *n5 = addMenuAction(sys, QStringLiteral("N5"), QStringLiteral("Change Skin"));
    n5->setVisible(false); // the Qt style is the skin; the entry is never shown
    N_Lang = addMenuAction(sys, QStringLiteral("N_Lang"), QStringLiteral("语言设置"));
    disconnect(N_Lang, &QAction::triggered, this, nullptr);
    connect(N_Lang, &QAction::triggered, this, &TFrmMain::N_LangClick);
    QAction *langSep = sys->addSeparator();
    langSep->setObjectName(QStringLiteral("N_LangSep"));
    addMenuAction(sys, QStringLiteral("N26"), QStringLiteral("指定网卡"));
    sys->addSeparator()->setObjectName(QStringLiteral("N27"));
    QAction *n25 = addMenuAction(sys, QStringLiteral("N25"), QStringLiteral("退出"));
    disconnect(n25, &QAction::triggered, this, nullptr);
    connect(n25, &QAction::triggered, this, &TFrmMain::N25Click);

    QMenu *tools = bar->addMenu(QStringLiteral("工具"));
    tools->setObjectName(QStringLiteral("N2"));
    QAction *n9 = addMenuAction(tools, QStringLiteral("N9"), QStringLiteral("搜索设备"));
    disconnect(n9, &QAction::triggered, this, nullptr);
    connect(n9, &QAction::triggered, this, &TFrmMain::ToolButton7Click);
    addMenuAction(tools, QStringLiteral("N36"), QStringLiteral("设定搜索类型"));
    addMenuAction(tools, QStringLiteral("N10"), QStringLiteral("告警信息定时保存设定"));
    addMenuAction(tools, QStringLiteral("N8"), QStringLiteral("手动添加设备"));
    addMenuAction(tools, QStringLiteral("N_BatchIP"), QStringLiteral("批量设置设备IP(&B)"));
    N16 = addMenuAction(tools, QStringLiteral("N16"), QStringLiteral("批量重启设备"));
    N16->setVisible(false);

    N_Help = bar->addMenu(QStringLiteral("帮助"));
    N_Help->setObjectName(QStringLiteral("N_Help"));
    QAction *n30 = addMenuAction(N_Help, QStringLiteral("N30"), QStringLiteral("关于"));
    disconnect(n30, &QAction::triggered, this, nullptr);
    connect(n30, &QAction::triggered, this, &TFrmMain::N30Click);

    N_Test = bar->addMenu(QStringLiteral("Test(&T)"));
    N_Test->setObjectName(QStringLiteral("N_Test"));
    addMenuAction(N_Test, QStringLiteral("GetItem1"), QStringLiteral("GetItem(&G)"));
    addMenuAction(N_Test, QStringLiteral("showMem21"), QStringLiteral("showMem2(&S)"));
    addMenuAction(N_Test, QStringLiteral("ShowDevice1"), QStringLiteral("ShowDevice(&D)"));
    addMenuAction(N_Test, QStringLiteral("ClearMemo21"), QStringLiteral("ClearMemo2(&C)"));
    addMenuAction(N_Test, QStringLiteral("TestIPAndSubNet1"), QStringLiteral("TestIPAndSubNet"));
    QAction *testAdd = addMenuAction(N_Test, QStringLiteral("N_TestAddAlarm"), QStringLiteral("添加告警信息"));
    disconnect(testAdd, &QAction::triggered, this, nullptr);
    connect(testAdd, &QAction::triggered, this, &TFrmMain::N_TestAddAlarmClick);
    addMenuAction(N_Test, QStringLiteral("N_TestLoadDevices"), QStringLiteral("从文件加载设备"));
    addMenuAction(N_Test, QStringLiteral("N_TestExportDevices"), QStringLiteral("导出设备到文件"));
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
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        for (const char *n : {"actStartWebService1", "actStopWebService1", "N17"})
            if (auto *a = findChild<QAction *>(QString::fromLatin1(n)))
                a->setVisible(false);
    });

    PMAlarmInfo = new QMenu(this);
    PMAlarmInfo->setObjectName(QStringLiteral("PMAlarmInfo"));
    QAction *clear = addMenuAction(PMAlarmInfo, QStringLiteral("N_ClearAlarms"), QStringLiteral("清除告警消息"));
    disconnect(clear, &QAction::triggered, this, nullptr);
    connect(clear, &QAction::triggered, this, &TFrmMain::N_ClearAlarmsClick);
    // Saving (to the alarm log) and the alarm log query are built on the
    // storage of the alarm log; until then onCommand gets them.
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

    PTree = new QWidget(hsplit);
    PTree->setObjectName(QStringLiteral("PTree"));
    auto *treeLayout = new QVBoxLayout(PTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeView(PTree);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::PreventContextMenu);
    if (m_ctx.deviceTree)
        TreeView1->setModel(m_ctx.deviceTree);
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
    if (m_ctx.diagramView) {
        m_ctx.diagramView->setParent(ScrollBox1);
        m_ctx.diagramView->setObjectName(QStringLiteral("MyCAD1"));
        m_ctx.diagramView->setProperty("Tag", 999);
        sbLayout->addWidget(m_ctx.diagramView);
    }
    tab2Layout->addWidget(ScrollBox1, 1);
    CBIP = new QComboBox(tab2);
    CBIP->setObjectName(QStringLiteral("CBIP"));
    CBIP->setVisible(false);
    CBIP->setProperty("Tag", 999); // addresses, not texts
    Memo2 = new QPlainTextEdit(tab2);
    Memo2->setObjectName(QStringLiteral("Memo2"));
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
    hsplit->handle(1)->setObjectName(QStringLiteral("spDevTree"));

    PageControl1 = new QTabWidget(vsplit);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *tab1 = new QWidget(PageControl1);
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto *tab1Layout = new QVBoxLayout(tab1);
    tab1Layout->setContentsMargins(0, 0, 0, 0);
    ListView1 = new AlarmListView(m_ctx.alarms, tab1);
    ListView1->setMessages(m_ctx.console->messages);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PMAlarmInfo->popup(ListView1->viewport()->mapToGlobal(p)); });
    tab1Layout->addWidget(ListView1);
    PageControl1->addTab(tab1, QStringLiteral("当前告警"));

    vsplit->addWidget(hsplit);
    vsplit->addWidget(PageControl1);
    vsplit->setStretchFactor(0, 1);
    vsplit->setStretchFactor(1, 0);
    vsplit->setSizes({560, 200});
    vsplit->handle(1)->setObjectName(QStringLiteral("spWarning"));
    spDevTree = hsplit;
    spWarning = vsplit;

    outer->addWidget(vsplit);
    setCentralWidget(central);

    // The wheel neither scrolls nor zooms the diagram.
    ScrollBox1->installEventFilter(this);
    if (m_ctx.diagramView) {
        m_ctx.diagramView->installEventFilter(this);
        for (QWidget *w : m_ctx.diagramView->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
}

void TFrmMain::buildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[] = {60, 150, 60, 180, 40, 50};
    for (int i = 0; i < 6; ++i) {
        auto *l = new QLabel(StatusBar1);
        l->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        l->setMinimumWidth(widths[i]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(l, i == 5 ? 1 : 0);
        m_panels.push_back(l);
    }
}

QString TFrmMain::statusPanelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel)->text() : QString();
}

void TFrmMain::setStatusPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < m_panels.size())
        m_panels.at(panel)->setText(text);
}

void TFrmMain::FormCreate()
{
    Console &c = *m_ctx.console;

    if (m_ctx.endpoint) {
        m_ctx.endpoint->setObjectName(QStringLiteral("UDP"));
        m_ctx.endpoint->setListenPort(kListenPort);
    }

    // The language menu is offered only where the system speaks Chinese.
    const QString sysLang =
        m_ctx.systemLanguageName ? m_ctx.systemLanguageName() : QLocale::system().nativeLanguageName();
    const bool chinese = IsChineseSystem(sysLang);
    N_Lang->setVisible(chinese);
    if (auto *sep = findChild<QAction *>(QStringLiteral("N_LangSep")))
        sep->setVisible(chinese);

    MulFormLang1 = new TMulFormLang(this);
    MulFormLang1->setObjectName(QStringLiteral("MulFormLang1"));
    MulFormLang1->setIncludeListViewHead(true); // the alarm list's column titles
    MulMenuLang1 = new TMulMenuLang(this);
    MulMenuLang1->setObjectName(QStringLiteral("MulMenuLang1"));
    MulMenuLang1->setMenu(menuBar());
    if (m_ctx.language) {
        MulFormLang1->setHome(m_ctx.language->home().root());
        MulMenuLang1->setHome(m_ctx.language->home().root());
    }
    m_ctx.alarms->setNotifyTarget(this);

    try {
        ApplyMainLanguage();
    } catch (const Error &e) {
        // A language file that cannot be written must not cost the operator
        // the window: the failure is logged and the set-up goes on.
        if (m_ctx.logError)
            m_ctx.logError(ApplicationExceptionText(QStringLiteral("TFrmMain"), e.message(), LastSystemErrorCode()));
    }

    if (c.langId != 0)
        c.alarmTimeFormat.clear();

    setTestMode(false);

    if (m_ctx.diagram) {
        m_ctx.diagram->setDiagramPosition(QPointF(0, 0));
        m_ctx.diagram->setZoom(1.0);
        m_ctx.diagram->setSize(QSizeF(2000, 2000));
    }

    c.pending = PendingOp::Idle;
    if (m_ctx.dispatcher) {
        m_ctx.dispatcher->setTimers(Timer1, TimBatchEdtIP);
        connect(Timer1, &QTimer::timeout, this, [this] { m_ctx.dispatcher->Timer1Timer(); });
    }
    openEndpoint();
    ChRef->setChecked(false);
    CbInterval->setCurrentIndex(1);
    QDir::setCurrent(c.home.root());

    setAutoRefreshCaptions();
    N16->setVisible(false);

    // Window messages are previewed for the whole window (F3, Ctrl+Alt+T/H).
    qApp->installEventFilter(this);
}

void TFrmMain::openEndpoint()
{
    if (!m_ctx.endpoint)
        return;
    m_ctx.endpoint->setReceiver([this](const QByteArray &d) { UDPUDPRead(d); });
    QString address = m_ctx.console->bindAddress;
    if (address.isEmpty() && m_ctx.adapterAddress)
        address = m_ctx.adapterAddress();
    try {
        m_ctx.endpoint->OpenEndpoint(address);
    } catch (const Error &e) {
        // The window still opens; every send then reports the network error.
        if (m_ctx.logError)
            m_ctx.logError(QStringLiteral("Open UDP endpoint error, reason: ") + e.message());
    }
}

void TFrmMain::UDPUDPRead(const QByteArray &datagram)
{
    if (m_ctx.dispatcher)
        m_ctx.dispatcher->UDPUDPRead(datagram);
}

void TFrmMain::setAutoRefreshCaptions()
{
    const quint16 id = m_ctx.console->langId;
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
    MessageCatalog &cat = *m_ctx.catalog;
    Language *lang = m_ctx.language;

    if (lang)
        ApplyLanguage(MulFormLang1, MulMenuLang1, *lang);
    applyCaption();
    if (lang) {
        ApplyLanguage(nullptr, cat.mLangMsgs, *lang);
        TranslatePopupMenu(PopupMenu1, true, *lang);
        TranslatePopupMenu(PMAlarmInfo, true, *lang);
    }

    setStatusPanelText(0, cat.GetMsgText("N_IPAddr"));
    setStatusPanelText(2, cat.GetMsgText("N_MACAddr"));
    setStatusPanelText(4, cat.GetMsgText("N_Description"));

    for (QToolButton *b : ToolBar2->findChildren<QToolButton *>())
        if (!b->objectName().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")))
            b->setToolTip(b->text());

    applyDeviceNumPrefix();
    cat.LoadLangTxt();
}

void TFrmMain::applyCaption()
{
    QString title = QString::fromLatin1(kDefaultTitle);
    QString caption = title + QLatin1Char(' ') + QStringLiteral(RW_VERSION_TEXT);
    if (m_ctx.readCaption) {
        const auto [t, cap] = m_ctx.readCaption();
        title = t;
        caption = cap;
    }
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationName(title);
    setWindowTitle(caption);
    // The help menu stays hidden whatever ShowHelp says.
    N_Help->menuAction()->setVisible(false);
}

void TFrmMain::applyDeviceNumPrefix()
{
    if (!m_ctx.deviceTree)
        return;
    const QString prefix = m_ctx.catalog->GetMsgText("N_DeviceNum");
    QStandardItem *root = m_ctx.deviceTree->item(0);
    if (!root) {
        root = new QStandardItem(prefix + QLatin1Char('0'));
        root->setEditable(false);
        m_ctx.deviceTree->appendRow(root);
    } else {
        // The count stands behind the prefix the root was last given.
        root->setText(prefix + QString::number(numberAfterPrefix(root->text(), m_deviceNumPrefix)));
    }
    m_deviceNumPrefix = prefix;
}

void TFrmMain::N_LangClick()
{
    if (!m_ctx.language || !m_ctx.settings)
        return;
    TfrmSetLang dialog(m_ctx.language, *m_ctx.settings, this);
    if (dialog.exec() == QDialog::Accepted)
        LanguageChanged();
}

void TFrmMain::LanguageChanged()
{
    WaitCursor busy;
    ApplyMainLanguage();
    QCoreApplication::postEvent(this, new ConsoleMessageEvent(1, 1));
    setAutoRefreshCaptions();
}

void TFrmMain::N30Click()
{
    TFrmPublish dialog(m_ctx.language, this);
    dialog.exec();
}

void TFrmMain::N_ClearAlarmsClick()
{
    if (m_ctx.console->messages)
        ClearAlarms(*m_ctx.alarms, *m_ctx.console->messages, *m_ctx.catalog);
}

void TFrmMain::N_TestAddAlarmClick()
{
    static const SystemClock systemClock;
    const Clock *clock = m_ctx.console->clock ? m_ctx.console->clock : &systemClock;
    AddTestAlarms(*m_ctx.alarms, TestAlarmCount(Memo2->toPlainText()), *clock);
}

void TFrmMain::setTestMode(bool on)
{
    m_ctx.console->testMode = on;
    N_Test->menuAction()->setVisible(on);
    Memo2->setVisible(on);
}

void TFrmMain::ToolButton7Click()
{
    if (!ToolButton7->isEnabled())
        return;
    if (onSearch)
        onSearch();
}

void TFrmMain::N25Click()
{
    close();
}

void TFrmMain::TimBatchEdtIPTimer()
{
    TimBatchEdtIP->stop();
    if (QObject *w = m_ctx.console->batchWindow) {
        ConsoleMessageEvent first(4, 4444);
        QCoreApplication::sendEvent(w, &first);
        if (QObject *again = m_ctx.console->batchWindow) {
            ConsoleMessageEvent second(10, 4444);
            QCoreApplication::sendEvent(again, &second);
        }
        QCoreApplication::processEvents();
    }
}

void TFrmMain::handleConsoleMessage(int wParam, long long lParam)
{
    switch (wParam) {
    case 1:
        if (lParam == 1 && ToolButton7->isEnabled())
            ToolButton7Click();
        break;
    case 256:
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
        if (!isEnabled())
            setEnabled(true);
        m_ctx.console->batchWindow = nullptr;
        break;
    default:
        break;
    }
}

bool TFrmMain::event(QEvent *e)
{
    if (e->type() == ConsoleMessageEvent::eventType()) {
        auto *m = static_cast<ConsoleMessageEvent *>(e);
        handleConsoleMessage(m->wParam(), m->lParam());
        return true;
    }
    return QMainWindow::event(e);
}

void TFrmMain::wheelEvent(QWheelEvent *e)
{
    e->accept();
}

bool TFrmMain::handleKey(QKeyEvent *ke)
{
    const Qt::KeyboardModifiers mods =
        ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (ke->key() == Qt::Key_F3 && mods == Qt::NoModifier) {
        if (isEnabled() && ToolButton7->isEnabled())
            ToolButton7Click();
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier)) {
        if (ke->key() == Qt::Key_T) {
            if (!m_ctx.console->testMode || !Memo2->isVisible())
                askForTestMenu();
            return true;
        }
        if (ke->key() == Qt::Key_H) {
            if (m_ctx.console->testMode || Memo2->isVisible())
                setTestMode(false);
            return true;
        }
    }
    return false;
}

void TFrmMain::askForTestMenu()
{
    MessageService *box = m_ctx.console->messages;
    if (!box)
        return;
    if (!box->warningOkCancel(
            QStringLiteral("warning"),
            QStringLiteral("This Operation will pop-up test menu,do you wish to continue?")))
        return;
    const auto entered = box->inputText(QStringLiteral("Password check"),
                                        QStringLiteral("Pls enter the password... "), QString());
    if (!entered || !m_ctx.testPassword)
        return;
    const QString expected = m_ctx.testPassword();
    if (!expected.isEmpty() && *entered == expected)
        setTestMode(true);
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (TreeView1 && watched == TreeView1->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (TreeView1MouseDown(me->position().toPoint(), me->button()))
            return true;
    }
    if (PageControl2 && watched == PageControl2->tabBar() && e->type() == QEvent::MouseButtonDblClick) {
        auto *me = static_cast<QMouseEvent *>(e);
        PageControl2MouseDown(me->position().toPoint(), me->button(), true);
    }
    if (e->type() == QEvent::Wheel) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == ScrollBox1 || ScrollBox1->isAncestorOf(w)))
            return true;
        return QMainWindow::eventFilter(watched, e);
    }
    if (e->type() == QEvent::KeyPress) {
        // Only keys aimed at this window (not at a dialog on top of it).
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w)) && w->window() == this)
            if (handleKey(static_cast<QKeyEvent *>(e)))
                return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace rw
