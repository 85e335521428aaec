#pragma once

#include "alarms/alarm_store.h"
#include "app/untBase.h"

#include <QAbstractTableModel>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStatusBar;
class QTableView;

namespace rw {

class ErrorLog;
class MessageCatalog;
class MessageService;
class SaveFileChooser;
class TfrmDM;

// The rows of one query, as the grid shows them.
class AlarmResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AlarmResultModel(QObject *parent = nullptr);

    // No result open: the grid is empty and the count says " 0".
    void close();
    void setRows(std::vector<StoredAlarm> rows);
    bool isOpen() const { return m_open; }
    const std::vector<StoredAlarm> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

Q_SIGNALS:
    void resultChanged();

private:
    std::vector<StoredAlarm> m_rows;
    QStringList m_titles;
    bool m_open = false;
};

// What the query dialog works with; everything outlives it.
struct AlarmQueryContext
{
    MessageService *messages = nullptr;
    const MessageCatalog *catalog = nullptr;
    Language *language = nullptr;
    TfrmDM *dm = nullptr;
    QString consoleName; // this console's name in the log
    const ErrorLog *errorLog = nullptr;
    SaveFileChooser *files = nullptr;
    QStringList deviceAddresses; // the device filter's entries after "全部设备"
    QDate today;                 // the first start date (the end date is the day after)
};

// "告警信息查询": searches msgInfo by time range, device (one of the list
// exactly, typed text as the start of the address), message type and
// the console that saved the rows,
// shows the result sorted by a clicked column title, deletes the shown
// records and exports them to an Excel file.
class TFrmAlarmQuery : public TfrmBase
{
    Q_OBJECT
public:
    explicit TFrmAlarmQuery(AlarmQueryContext context, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "开始时间："
    QDateEdit *DateTimePicker1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label2 = nullptr; // "结束时间："
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLabel *Label3 = nullptr; // "选择设备："
    QComboBox *CBDevice = nullptr;
    QLabel *Label4 = nullptr; // "告警类型："
    QComboBox *CBAlarmType = nullptr;
    QLabel *Label5 = nullptr; // "控制台："
    QComboBox *CBConsole = nullptr;
    QPushButton *Button1 = nullptr; // "查询告警信息"
    QPushButton *Button2 = nullptr; // "删除告警信息"
    QPushButton *Button3 = nullptr; // "导出告警信息文件"
    QTableView *dxMain = nullptr;
    QStatusBar *sbInfo = nullptr;
    QLabel *sbInfoPanel0 = nullptr;
    QLabel *sbInfoPanel1 = nullptr; // says when the device filter is a typed prefix

    AlarmResultModel *result() const { return m_model; }
    // The grid's rows in the order shown, the texts as shown.
    QString cellText(int row, int column) const;
    int shownRows() const;

    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void AfterShow() override;

private:
    void showCount();
    std::optional<AlarmFilter> filterFromControls();
    void runQuery(const AlarmFilter &filter);

    AlarmQueryContext m_ctx;
    AlarmStore m_store;
    AlarmResultModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    AlarmFilter m_lastFilter;
};

} // namespace rw
