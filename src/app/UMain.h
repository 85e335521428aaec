#pragma once

#include "alarms/gui/alarm_window.h"
#include "app/command_table.h"
#include "common/services.h"
#include "config/gui/batch_controller.h"
#include "config/gui/device_menu_controller.h"
#include "devices/gui/search_window.h"
#include "topology/build_progress.h"
#include "topology/gui/diagram_window.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace rw {

class AdapterController;
class WindowLock;
class ArrangementController;
class UserController;
class AlarmListView;
class AlarmMenuController;
class CoreSession;
class DiagramController;
class DiagramView;
class SearchController;
class TMulFormLang;
class TMulMenuLang;

// What the main window takes besides the core session. Every member may be
// left empty; the defaults read the session's settings.
struct MainWindowOptions
{
    // Reads the caption keys of the settings file and writes them back:
    // {application title, window caption}.
    std::function<std::pair<QString, QString>()> readCaption;
    // The test menu's password, built at run time.
    std::function<QString()> testPassword;
    // Name of the system's default language in that language.
    std::function<QString()> systemLanguageName;
    // The link monitor's beep; null: the system's.
    BeepService *beep = nullptr;
    // Whether FormCreate binds the UDP endpoint. Start-up does; tests of the
    // window leave it closed (or open it themselves on loopback).
    bool openEndpoint = false;
};

// The console's main window: its layout, its widgets and the command table
// that every menu item, tool button and popup item runs through. What the
// commands do lives in the controllers of the subsystems, which see the
// window through the narrow interfaces it implements.
class TFrmMain : public QMainWindow,
                 public SearchWindow,
                 public DiagramWindow,
                 public AlarmWindow,
                 public DeviceMenuWindow,
                 public BatchDialogsWindow,
                 public TestMemo
{
    Q_OBJECT
public:
    explicit TFrmMain(CoreSession &session, MainWindowOptions options = {}, QWidget *parent = nullptr);
    ~TFrmMain() override;

    CoreSession &session() const { return m_session; }
    CommandTable &commands() { return m_commands; }
    // Runs the handler of a control; false when it has none.
    bool runCommand(const QString &objectName) { return m_commands.run(objectName); }
    SearchController &search() const { return *m_search; }
    DiagramController &diagramController() const { return *m_diagram; }
    AlarmMenuController &alarmMenu() const { return *m_alarmMenu; }
    DeviceMenuController &deviceMenu() const { return *m_deviceMenu; }
    AdapterController &adapters() const { return *m_adapters; }
    BatchController &batches() const { return *m_batches; }
    ArrangementController &arrangements() const { return *m_arrangements; }
    UserController &users() const { return *m_users; }
    // Whether the window takes input: the one place that decides it.
    WindowLock &windowLock() override { return *m_lock; }

    // Disables every menu item, tool button and popup item that has no
    // handler in the command table and says why in its tool tip. Run once the
    // controllers have registered (the constructor does) and after every
    // change of language.
    void markUnavailable();
    // The tool tip of a control that is not available yet.
    QString unavailableText() const;

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString &text) override;
    bool testMode() const;

    // Handlers named after their controls.
    void ToolButton7Click(); // the search, when its button is enabled
    void N25Click();         // "退出"
    void N_LangClick();      // "语言设置": the language dialog, then LanguageChanged
    void N30Click();         // "关于": the version dialog
    void FitDiagram();

    // Applies the current language to the window: its translators, the
    // caption, the catalog's translator, the two popup menus, the status bar
    // titles, the tool button hints, the tree root's prefix and the text table.
    void ApplyMainLanguage();
    // What follows an accepted language dialog: ApplyMainLanguage, a search
    // (console message 1/1 posted to the window) and the auto-refresh captions.
    void LanguageChanged();

    // --- SearchWindow ---
    QWidget *searchWindowWidget() override { return this; }
    QStringList manualList() const override;
    void setManualList(const QStringList &addresses) override;
    bool autoRefreshChecked() const override;
    void setAutoRefreshChecked(bool checked) override;
    int refreshIntervalIndex() const override;
    QTimer *refreshTimer() override { return TimerInval; }
    void showDiagramPage() override;
    QString testMemoFirstLine() const override;
    bool buildDiagramAfterSearch(BuildProgress &progress) override;
    void setSearchRunning(bool running) override;

    // --- DiagramWindow ---
    QWidget *diagramWindowWidget() override { return this; }
    DiagramView *diagramView() const override { return m_view; }
    QTreeView *deviceTreeView() const override { return TreeView1; }
    QTabWidget *workPages() const override { return PageControl2; }
    QWidget *treePanel() const override { return PTree; }
    QWidget *alarmPanel() const override { return PageControl1; }
    QToolButton *toolButton(const QString &objectName) const override;
    void popupDeviceMenu() override;
    QPlainTextEdit *testMemoEdit() const override { return Memo2; }

    // --- AlarmWindow ---
    QWidget *alarmWindowWidget() override { return this; }
    QString testMemoText() const override;
    QTimer *saveTimer() override { return TimerSave; }

    // --- DeviceMenuWindow (workPages() above serves both) ---
    QWidget *deviceMenuWindowWidget() override { return this; }
    QAction *menuAction(const QString &objectName) const override;

    // --- BatchDialogsWindow ---
    QWidget *batchDialogsOwner() override { return this; }

    // --- TestMemo (the arrangement's dump in test mode) ---
    bool memoActive() const override { return testMode(); }
    void clearMemo() override;
    void memoLine(const QString &text) override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // Unsaved alarm rows are saved before the window goes.
    void closeEvent(QCloseEvent *e) override;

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
    void setAutoRefreshCaptions();
    void handleConsoleMessage(int wParam, long long lParam);
    bool handleKey(QKeyEvent *ke);
    void askForTestMenu();
    void setTestMode(bool on);
    QAction *addMenuAction(QMenu *menu, const QString &name, const QString &caption);
    void logError(const QString &text) const;

    CoreSession &m_session;
    MainWindowOptions m_options;
    std::unique_ptr<BeepService> m_systemBeep;
    CommandTable m_commands;
    QList<QObject *> m_commandControls; // every action and tool button of the table
    bool m_processingPending = false;
    bool m_shown = false;

    QToolBar *ToolBar2 = nullptr;
    QToolButton *ToolButton7 = nullptr; // "搜索设备"
    QTreeView *TreeView1 = nullptr;
    AlarmListView *ListView1 = nullptr; // the current alarm list
    QComboBox *CBIP = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QCheckBox *ChRef = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *CbInterval = nullptr;
    QMenu *N_Test = nullptr;
    QMenu *N_Help = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PMAlarmInfo = nullptr;
    QAction *N_Lang = nullptr;
    QAction *N16 = nullptr;
    QTimer *TimerInval = nullptr;
    QTimer *TimerSave = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *PTree = nullptr;
    QWidget *PCad = nullptr;
    QFrame *ScrollBox1 = nullptr;
    DiagramView *m_view = nullptr; // MyCAD1
    QList<QLabel *> m_panels;
    TMulFormLang *MulFormLang1 = nullptr; // the window and its components
    TMulMenuLang *MulMenuLang1 = nullptr; // the main menu

    SearchController *m_search = nullptr;
    DiagramController *m_diagram = nullptr;
    AlarmMenuController *m_alarmMenu = nullptr;
    DeviceMenuController *m_deviceMenu = nullptr;
    AdapterController *m_adapters = nullptr;
    BatchController *m_batches = nullptr;
    ArrangementController *m_arrangements = nullptr;
    UserController *m_users = nullptr;
    WindowLock *m_lock = nullptr;
};

} // namespace rw
