#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace rw {

class CommandTable;
class CoreSession;

// "指定网卡": the adapter dialog, then (when OK closed it) the choice saved
// and the endpoint bound again; Cancel leaves the setting and the endpoint
// as they are. Registers N26.
class AdapterController : public QObject
{
    Q_OBJECT
public:
    AdapterController(CoreSession &session, QWidget *window, CommandTable &commands, QObject *parent = nullptr);

    void N26Click();
    // After OK: save the adapter, bind the endpoint on it (the --bind
    // address still wins). A bind that fails is said in a box. An address
    // that belongs to no adapter (changed by DHCP meanwhile) never erases
    // the saved choice.
    void AfterDialog();

    // Runs the dialog and returns its result (tests replace it).
    std::function<int()> runDialog;

private:
    CoreSession &m_session;
    QWidget *m_window;
};

} // namespace rw
