#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace rw {

class CommandTable;
class CoreSession;

// "指定网卡": the adapter dialog, then (whichever button closed it, when an
// adapter address is set) the choice saved and the endpoint bound again.
// Registers N26.
class AdapterController : public QObject
{
    Q_OBJECT
public:
    AdapterController(CoreSession &session, QWidget *window, CommandTable &commands, QObject *parent = nullptr);

    void N26Click();
    // After the dialog: save the adapter, bind the endpoint on it (the --bind
    // address still wins). A bind that fails is said in a box.
    void AfterDialog();

    // Runs the dialog (tests replace it).
    std::function<void()> runDialog;

private:
    CoreSession &m_session;
    QWidget *m_window;
};

} // namespace rw
