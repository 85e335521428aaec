/*
 * Runs the adapter dialog for command N26 and, once it is accepted, saves the chosen address and
 * binds the endpoint again. The constructor sets runDialog to build a TFrmSelectIp on the stack,
 * so each command opens a fresh dialog.
 */
#include "app/adapter_controller.h"

#include "app/USelectIp.h"
#include "app/command_table.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "storage/adapter_info.h"

#include <QDialog>

namespace rw {

AdapterController::AdapterController(CoreSession &session, QWidget *window, CommandTable &commands,
                                     QObject *parent)
    : QObject(parent), m_session(session), m_window(window)
{
    runDialog = [this] {
        TFrmSelectIp dialog(m_session.console, m_session.catalog, m_window, &m_session.language);
        return dialog.exec();
    };
    commands.add(QStringLiteral("N26"), [this] { N26Click(); });
}

void AdapterController::N26Click()
{
    if (runDialog() == QDialog::Accepted)
        AfterDialog();
}

void AdapterController::AfterDialog()
{
    // An empty address means no adapter is set: nothing is saved or bound.
    if (m_session.console.adapterIp.isEmpty())
        return;
    // The address is saved only while some adapter's MAC is found for it; the rebind below happens
    // either way.
    if (!AdapterMacOfIp(m_session.console.adapterIp).isEmpty())
        SaveAdapter(m_session.settings, m_session.console.adapterIp);
    try {
        m_session.endpoint.RebindEndpoint(m_session.EndpointAddress());
    } catch (const Error &e) {
        m_session.errorLog.LogError(QStringLiteral("Open UDP endpoint error, reason: ") + e.message());
        m_session.console.messages->plain(m_session.catalog.GetMsgText("N_OptErrReason") + e.message());
    }
}

} // namespace rw
