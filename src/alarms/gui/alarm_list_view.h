#pragma once

#include <QTableView>

namespace rw {

class AlarmList;
class MessageService;

// The current alarm list as the main window shows it (ListView1): a
// read-only report view of the AlarmList model, one row per message in
// arrival order, red text on cream, columns 150, 150, 380 and 200 pixels.
// Ctrl+Alt+C (exactly these two modifiers) shows the number of rows in a
// plain message box.
//
// A table view rather than a tree view: a tree view lays out every row again
// whenever one is added, which at 100 000 rows stalls the window for every
// alarm; a table view with fixed row heights only adds a section.
class AlarmListView : public QTableView
{
    Q_OBJECT
    Q_CLASSINFO("LangKind", "ListView")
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
