#pragma once

#include "common/console.h"

#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;

namespace rw {

class AlarmList;
class AlarmListView;
class DeviceRegistry;
class DiagramDocument;
class DiagramView;
class Language;
class TopologyBuilder;
class MessageCatalog;
class ReplyDispatcher;
class Settings;
class TMulFormLang;
class TMulMenuLang;
class UdpEndpoint;

// What the main window is given by start-up. Everything here outlives it.
struct MainWindowContext
{
    Console *console = nullptr;
    MessageCatalog *catalog = nullptr;
    AlarmList *alarms = nullptr;
    // The current language (null: nothing is translated; tests of the layout).
    Language *language = nullptr;
    // The settings file, for the language dialog (SaveLangID).
    Settings *settings = nullptr;
    QStandardItemModel *deviceTree = nullptr; // the registry's tree model
    QWidget *diagramView = nullptr;           // MyCAD1, placed into ScrollBox1
    DiagramDocument *diagram = nullptr;       // what MyCAD1 shows
    DeviceRegistry *registry = nullptr;       // the devices of diagram and tree
    UdpEndpoint *endpoint = nullptr;          // UDP; opened by FormCreate
    ReplyDispatcher *dispatcher = nullptr;    // gets every datagram
    // The address of the adapter to bind ("" = every local address).
    std::function<QString()> adapterAddress;
    std::function<void(const QString &)> logError;
    // Reads the caption keys of the settings file and writes them back:
    // {application title, window caption}. Empty -> built-in defaults.
    std::function<std::pair<QString, QString>()> readCaption;
    // The test menu's password, built at run time.
    std::function<QString()> testPassword;
    // Name of the system's default language in that language.
    std::function<QString()> systemLanguageName;
};

// The console's main window.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(const MainWindowContext &ctx, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Named components (also reachable through findChild by objectName).
    QToolButton *ToolButton7 = nullptr; // "搜索设备"
    QTreeView *TreeView1 = nullptr;
    AlarmListView *ListView1 = nullptr; // the current alarm list
    QComboBox *CBIP = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QCheckBox *ChRef = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *CbInterval = nullptr;
    QMenu *N_Test = nullptr;
    QMenu *N_Help = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PMAlarmInfo = nullptr;
    QAction *N_Lang = nullptr;
    QAction *N16 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *TimerInval = nullptr;
    QTimer *TimerSave = nullptr;
    QTimer *TimBatchEdtIP = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *PTree = nullptr;
    QWidget *PCad = nullptr;
    QFrame *ScrollBox1 = nullptr;
    TMulFormLang *MulFormLang1 = nullptr; // the window and its components
    TMulMenuLang *MulMenuLang1 = nullptr; // the main menu

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString &text);

    // Search entry point; the search itself is wired in by start-up.
    std::function<void()> onSearch;
    // Called for each menu entry or button whose work lives elsewhere.
    std::function<void(const QString &objectName)> onCommand;

    bool testMode() const { return m_ctx.console->testMode; }

    // --- the diagram page ---
    // The work done when a search has ended (the wait dialog calls it as it
    // closes) or, quiet, after each automatic refresh pass: connector lines,
    // the saved or the automatic arrangement, the duplicate address check,
    // the tree order; then the tree is expanded and the window enabled. An
    // exception is shown with N_OptErrReason. False when the automatic
    // arrangement failed or an exception ended the run.
    bool BuildDiagramAfterSearch(bool quiet);
    // The build sequence and the automatic arrangement (null without a
    // registry). Its applyArrangement hook is where saved arrangements plug in.
    TopologyBuilder *topology() const { return m_topology.get(); }
    // Set by the wait dialog: its caption and progress bar (percent of the
    // maximum, raised only), and how to show it after test devices were loaded
    // (without it the diagram is built at once).
    std::function<void(const QString &)> waitCaption;
    std::function<void(int percent)> waitProgress;
    std::function<void()> showWaitDialog;
    // File choosers of the test menu (tests replace them).
    std::function<QString()> chooseTestDeviceFileToOpen;
    std::function<QString()> chooseTestDeviceFileToSave;

    DiagramView *diagramView() const;
    void FitDiagram();
    void MyCAD1MouseEnterShape(const QString &name);
    void MyCAD1MouseLeaveShape(const QString &name);
    void MyCAD1MouseDown(const QPointF &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButtons buttons);
    void MyCAD1DblClick();
    // A press in the tree at pos (viewport coordinates); true when handled.
    bool TreeView1MouseDown(const QPoint &pos, Qt::MouseButton button);
    void ToolButton6Click();
    void ToolButton10Click();
    void btnShowHideClick();
    void btnHideWarnClick();
    // A double click at pos on the tab bar of the work area.
    void PageControl2MouseDown(const QPoint &pos, Qt::MouseButton button, bool doubleClick);
    void GetItem1Click();
    void showMem21Click();
    void ShowDevice1Click();
    void ClearMemo21Click();
    void N_TestLoadDevicesClick();
    void N_TestExportDevicesClick();

    // Handlers named after their controls.
    void ToolButton7Click();
    void N25Click();
    void TimBatchEdtIPTimer();
    void UDPUDPRead(const QByteArray &datagram);
    void N_LangClick();         // "语言设置": the language dialog, then LanguageChanged
    void N30Click();            // "关于": the version dialog
    void N_ClearAlarmsClick();  // "清除告警消息"
    void N_TestAddAlarmClick(); // test menu "添加告警信息"

    // Applies the current language to the window: its translators, the
    // caption, the catalog's translator, the two popup menus, the status bar
    // titles, the tool button hints, the tree root's prefix and the text table.
    void ApplyMainLanguage();
    // What follows an accepted language dialog: ApplyMainLanguage, a search
    // (console message 1/1 posted to the window) and the auto-refresh captions.
    void LanguageChanged();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void buildTimers();
    void buildToolBar();
    void buildMenus();
    void buildPopupMenus();
    void buildPanels();
    void buildStatusBar();
    void FormCreate();
    void openEndpoint();
    void applyCaption();
    void applyDeviceNumPrefix();
    void setAutoRefreshCaptions();
    void handleConsoleMessage(int wParam, long long lParam);
    bool handleKey(QKeyEvent *ke);
    void askForTestMenu();
    void setTestMode(bool on);
    QAction *addMenuAction(QMenu *menu, const QString &name, const QString &caption);
    void buildDiagramPage();
    void rewire(const QString &actionName, void (TFrmMain::*handler)());
    void repaintDiagram();
    void popupDeviceMenu();
    QStandardItem *deviceNodeFor(const QString &key) const;
    void togglePanels(QToolButton *button, const QList<QWidget *> &panels, const char *showHint,
                      const char *hideHint, QStyle::StandardPixmap showIcon, QStyle::StandardPixmap hideIcon);

    MainWindowContext m_ctx;
    QToolBar *ToolBar2 = nullptr;
    QSplitter *spWarning = nullptr;
    QSplitter *spDevTree = nullptr;
    QList<QLabel *> m_panels;
    QString m_deviceNumPrefix; // the prefix the tree root's count stands behind
    bool m_processingPending = false;
    std::unique_ptr<TopologyBuilder> m_topology;
};

} // namespace rw
