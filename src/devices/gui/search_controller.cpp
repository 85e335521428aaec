#include "devices/gui/search_controller.h"

#include "app/UMain.h"
#include "common/errors.h"
#include "devices/gui/UAddIP.h"
#include "devices/gui/UFilterDevice.h"
#include "devices/gui/UWait.h"
#include "devices/manual_list.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "storage/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace rw {

SearchController::SearchController(Context context) : QObject(context.main), m_ctx(std::move(context))
{
    if (!m_ctx.pause)
        m_ctx.pause = PumpEventsFor;
    connect(m_ctx.main->TimerInval, &QTimer::timeout, this, &SearchController::TimerInvalTimer);
}

QString SearchController::msg(const char *id) const
{
    return m_ctx.catalog->GetMsgText(id);
}

bool SearchController::handleCommand(const QString &name)
{
    if (name == QLatin1String("N36"))
        N36Click();
    else if (name == QLatin1String("N8"))
        N8Click();
    else if (name == QLatin1String("ChRef"))
        ChRefClick();
    else
        return false;
    return true;
}

QStringList SearchController::manualList() const
{
    QStringList list;
    for (int i = 0; i < m_ctx.main->CBIP->count(); ++i)
        list << m_ctx.main->CBIP->itemText(i).trimmed();
    return list;
}

void SearchController::LoadManualListIntoCBIP()
{
    m_ctx.main->CBIP->clear();
    m_ctx.main->CBIP->addItems(LoadManualList(m_ctx.console->home.sysFile(QStringLiteral("IpList.dt"))));
}

void SearchController::sendSweep(int pauseMs, bool resend, bool letEventsIn)
{
    SweepSender sweep(*m_ctx.sender, *m_ctx.console, m_ctx.pause);
    std::function<void()> before;
    if (letEventsIn)
        before = [] { QCoreApplication::processEvents(); };
    sweep.SendSweep(manualList(), pauseMs, resend, before);
}

void SearchController::ToolButton7Click()
{
    Console &c = *m_ctx.console;
    TFrmMain *main = m_ctx.main;
    c.pending = PendingOp::Search;
    try {
        m_ctx.registry->ClearDevices();
        if (c.testMode && m_ctx.addTestDevices)
            m_ctx.addTestDevices();
        // Read once per search; the wait dialog's resends use the same type.
        c.searchType = m_ctx.settings->ReadSearchType();
        sendSweep(kButtonPauseMs, false, true);
        if (auto *tab = main->findChild<QWidget *>(QStringLiteral("TabSheet2")))
            main->PageControl2->setCurrentWidget(tab);

        ShowWaitDialog();
    } catch (const Error &e) {
        c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
        main->setEnabled(true);
    }

    if (!m_autoRefresh)
        main->TimerInval->stop();
    else if (c.searchAddedDevice)
        main->TimerInval->start(m_refreshInterval);
    else
        main->TimerInval->stop();
}

void SearchController::ShowWaitDialog()
{
    TFrmMain *main = m_ctx.main;
    TFrmWait::Hooks hooks;
    hooks.resend = [this] { sendSweep(kResendPauseMs, true, false); };
    hooks.error = [this](const QString &text) { m_ctx.console->messages->plain(text); };
    hooks.closed = [this] { afterWaitClosed(); };
    TFrmWait wait(main, msg("N_InSearchPlsWait"), std::move(hooks), m_ctx.language);
    // The diagram build shows its steps in the wait dialog.
    main->waitCaption = [&wait](const QString &text) { wait.setWindowTitle(text); };
    main->waitProgress = [&wait](int percent) {
        wait.ProgressBar1->setValue(percent * wait.ProgressBar1->maximum() / 100);
    };
    wait.exec();
    main->waitCaption = nullptr;
    main->waitProgress = nullptr;
}

void SearchController::afterWaitClosed()
{
    m_ctx.console->pending = PendingOp::Idle;
    if (m_ctx.buildDiagram)
        m_ctx.buildDiagram(false);
    else
        defaultBuild();
    m_ctx.main->setEnabled(true);
}

void SearchController::defaultBuild()
{
    m_ctx.registry->CheckDuplicates();
    m_ctx.registry->SortDeviceNodes();
    m_ctx.main->TreeView1->expandAll();
}

void SearchController::N36Click()
{
    TFrmFilterDevice dialog(*m_ctx.settings, *m_ctx.console->messages, *m_ctx.catalog, m_ctx.main,
                            m_ctx.language);
    dialog.exec();
}

void SearchController::N8Click()
{
    TFrmAddIP::Context ctx;
    ctx.messages = m_ctx.console->messages;
    ctx.catalog = m_ctx.catalog;
    ctx.language = m_ctx.language;
    ctx.deviceTree = qobject_cast<QStandardItemModel *>(m_ctx.main->TreeView1->model());
    ctx.ipListFile = m_ctx.console->home.sysFile(QStringLiteral("IpList.dt"));
    ctx.setManualList = [this](const QStringList &list) {
        m_ctx.main->CBIP->clear();
        m_ctx.main->CBIP->addItems(list);
    };
    TFrmAddIP dialog(std::move(ctx), manualList(), m_ctx.main);
    dialog.exec();
}

void SearchController::ChRefClick()
{
    QCheckBox *box = m_ctx.main->ChRef;
    if (box->isChecked()) {
        const QString question = m_ctx.console->langId == 0 ? QStringLiteral("确实要选择自动刷新功能吗？")
                                                             : QStringLiteral("Are you sure start auto-refresh function ?");
        if (m_ctx.console->messages->standardConfirmation(question)) {
            m_autoRefresh = true;
            m_refreshInterval = RefreshIntervalMs(m_ctx.main->CbInterval->currentIndex());
            ToolButton7Click();
            return;
        }
        box->setChecked(false);
    }
    m_autoRefresh = false;
    ToolButton7Click();
}

void SearchController::TimerInvalTimer()
{
    Console &c = *m_ctx.console;
    for (int pass = 0; pass < 3; ++pass) {
        c.pending = PendingOp::Search;
        try {
            m_ctx.registry->ClearDevices();
            if (c.testMode && m_ctx.addTestDevices)
                m_ctx.addTestDevices();
            c.searchType = m_ctx.settings->ReadSearchType();
            sendSweep(kRefreshPauseMs, false, false);
        } catch (const Error &e) {
            c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
        }
        m_ctx.pause(1000);
    }
    QCoreApplication::processEvents();
    if (m_ctx.buildDiagram)
        m_ctx.buildDiagram(true);
    else
        defaultBuild();
    c.pending = PendingOp::Search; // a refresh leaves the search pending
}

} // namespace rw
