#pragma once

#include <QTreeView>

namespace rw {

class AlarmList;
class MessageService;

// The current alarm list as the main window shows it (ListView1): a
// read-only report view of the AlarmList model, one row per message in
// arrival order, red text on cream, columns 150, 150, 380 and 200 pixels.
// Ctrl+Alt+C (exactly these two modifiers) shows the number of rows in a
// plain message box.
class AlarmListView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int ColumnWidths[4] = {150, 150, 380, 200};

    explicit AlarmListView(AlarmList *alarms, QWidget *parent = nullptr);

    void setMessages(MessageService *messages) { m_messages = messages; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    AlarmList *m_alarms;
    MessageService *m_messages = nullptr;
};

} // namespace rw
