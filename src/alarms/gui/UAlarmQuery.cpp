/*
 * Implements the alarm query window. The filter controls build an AlarmFilter, AlarmStore runs it,
 * and the result lands in AlarmResultModel, which a table shows through a sort proxy. The model's
 * resultChanged signal drives the status bar, so every setRows or close refreshes the record count
 * and the device-prefix note. Delete removes every row of the current result in batches and then
 * reruns the last filter, while export writes the rows in the table's current sort order to an
 * Excel file. AfterShow resets the controls and fills the type and console lists from the table.
 */
#include "alarms/gui/UAlarmQuery.h"

#include "i18n/gui/form_translators.h"

#include "alarms/alarm_export.h"
#include "alarms/alarm_log.h"
#include "app/folder_chooser.h"
#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "storage/error_log.h"
#include "storage/untDM.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace rw {

namespace {

// The hourglass for the length of a scope.
struct BusyCursor
{
    // Qt stacks override cursors, so nested BusyCursor scopes restore in reverse order.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

AlarmResultModel::AlarmResultModel(QObject *parent)
    : QAbstractTableModel(parent), m_titles{QStringLiteral("消息类型"), QStringLiteral("关联设备"),
                                            QStringLiteral("消息描述"), QStringLiteral("发生时间"),
                                            QStringLiteral("控制台")}
{
}

void AlarmResultModel::close()
{
    // shrink_to_fit frees the storage of a large result. m_open false tells "no query yet" apart
    // from a query that found no rows.
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_open = false;
    endResetModel();
    Q_EMIT resultChanged();
}

void AlarmResultModel::setRows(std::vector<StoredAlarm> rows)
{
    beginResetModel();
    // The vector is taken by move, so a large query result is not copied.
    m_rows = std::move(rows);
    m_open = true;
    endResetModel();
    Q_EMIT resultChanged();
}

int AlarmResultModel::rowCount(const QModelIndex &parent) const
{
    // This is a flat table, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlarmResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant AlarmResultModel::data(const QModelIndex &index, int role) const
{
    // Only display text is given; every other role falls back to the view's defaults.
    if (!index.isValid() || size_t(index.row()) >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const StoredAlarm &a = m_rows[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return a.MsgType;
    case 1:
        return a.Device;
    case 2:
        return a.MsgDescription;
    case 3:
        return a.Happen_T;
    case 4:
        return a.Console;
    default:
        return {};
    }
}

QVariant AlarmResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Lets the column titles be replaced at run time through the Edit or Display role.
// headerDataChanged makes the view repaint the changed title.
bool AlarmResultModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_titles[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

TFrmAlarmQuery::TFrmAlarmQuery(AlarmQueryContext context, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context)), m_store(*m_ctx.dm, m_ctx.consoleName)
{
    setObjectName(QStringLiteral("FrmAlarmQuery"));
    setWindowTitle(QStringLiteral("告警信息查询"));
    setStayOnTop(false);
    MulFrmLang1->setIncludeListViewHead(true);
    const auto named = [](QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name)); };
    const auto label = [&](QLabel *&l, const char *name, const QString &text) {
        l = new QLabel(text, this);
        named(l, name);
    };
    const auto date = [&](QDateEdit *&d, const char *name) {
        d = new QDateEdit(this);
        named(d, name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setProperty("Tag", 999);
    };
    const auto combo = [&](QComboBox *&c, const char *name, bool editable) {
        c = new QComboBox(this);
        named(c, name);
        c->setEditable(editable);
        c->setProperty("Tag", 999); // data, filled at run time
        c->setMinimumWidth(140);
    };
    label(Label1, "Label1", QStringLiteral("开始时间："));
    date(DateTimePicker1, "DateTimePicker1");
    combo(ComboBox1, "ComboBox1", false);
    label(Label2, "Label2", QStringLiteral("结束时间："));
    date(DateTimePicker2, "DateTimePicker2");
    combo(ComboBox2, "ComboBox2", false);
    label(Label3, "Label3", QStringLiteral("选择设备："));
    combo(CBDevice, "CBDevice", true);
    label(Label4, "Label4", QStringLiteral("告警类型："));
    combo(CBAlarmType, "CBAlarmType", true);
    label(Label5, "Label5", QStringLiteral("控制台："));
    combo(CBConsole, "CBConsole", true);
    // The start times are the 24 full hours, 00:00:00 to 23:00:00.
    for (int h = 0; h < 24; ++h)
        ComboBox1->addItem(QStringLiteral("%1:00:00").arg(h, 2, 10, QLatin1Char('0')));
    // The end times start with 23:59:59, so index 0 ends the day. 00:59:59 to 22:59:59 follow, 24
    // entries in all.
    ComboBox2->addItem(QStringLiteral("23:59:59"));
    for (int h = 0; h < 23; ++h)
        ComboBox2->addItem(QStringLiteral("%1:59:59").arg(h, 2, 10, QLatin1Char('0')));

    Button1 = new QPushButton(QStringLiteral("查询告警信息"), this);
    named(Button1, "Button1");
    Button2 = new QPushButton(QStringLiteral("删除告警信息"), this);
    named(Button2, "Button2");
    Button3 = new QPushButton(QStringLiteral("导出告警信息文件"), this);
    named(Button3, "Button3");
    for (QPushButton *b : {Button1, Button2, Button3})
        b->setAutoDefault(false);

    m_model = new AlarmResultModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    dxMain = new QTableView(this);
    named(dxMain, "dxMain");
    dxMain->setModel(m_sorted);
    dxMain->setSortingEnabled(true);
    dxMain->sortByColumn(-1, Qt::AscendingOrder); // the query's order until a title is clicked
    dxMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dxMain->verticalHeader()->setDefaultSectionSize(20);
    dxMain->horizontalHeader()->setStretchLastSection(true);
    dxMain->setColumnWidth(0, 140);
    dxMain->setColumnWidth(1, 120);
    dxMain->setColumnWidth(2, 260);
    dxMain->setColumnWidth(3, 150);
    dxMain->setMinimumSize(680, 320);

    sbInfo = new QStatusBar(this);
    named(sbInfo, "sbInfo");
    sbInfo->setSizeGripEnabled(false);
    sbInfoPanel0 = new QLabel(sbInfo);
    named(sbInfoPanel0, "sbInfoPanel0");
    sbInfoPanel0->setProperty("Tag", 999);
    sbInfoPanel0->setMinimumWidth(160);
    sbInfo->addWidget(sbInfoPanel0);
    sbInfoPanel0->setText(QStringLiteral("记录数：0"));
    sbInfoPanel1 = new QLabel(sbInfo);
    named(sbInfoPanel1, "sbInfoPanel1");
    sbInfoPanel1->setProperty("Tag", 999); // a catalog text, set with each result
    sbInfo->addWidget(sbInfoPanel1, 1);

    auto *filters = new QGridLayout;
    filters->addWidget(Label1, 0, 0);
    filters->addWidget(DateTimePicker1, 0, 1);
    filters->addWidget(ComboBox1, 0, 2);
    filters->addWidget(Label3, 0, 3);
    filters->addWidget(CBDevice, 0, 4);
    filters->addWidget(Button1, 0, 5);
    filters->addWidget(Label2, 1, 0);
    filters->addWidget(DateTimePicker2, 1, 1);
    filters->addWidget(ComboBox2, 1, 2);
    filters->addWidget(Label4, 1, 3);
    filters->addWidget(CBAlarmType, 1, 4);
    filters->addWidget(Button2, 1, 5);
    filters->addWidget(Label5, 2, 3);
    filters->addWidget(CBConsole, 2, 4);
    filters->addWidget(Button3, 2, 5);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(dxMain, 1);
    layout->addWidget(sbInfo);

    connect(m_model, &AlarmResultModel::resultChanged, this, &TFrmAlarmQuery::showCount);
    connect(Button1, &QPushButton::clicked, this, &TFrmAlarmQuery::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmAlarmQuery::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmAlarmQuery::Button3Click);
}

void TFrmAlarmQuery::AfterShow()
{
    // A fixed today from the context wins over the clock. The default range then runs from today
    // 00:00:00 to tomorrow 23:59:59.
    const QDate today = m_ctx.today.isValid() ? m_ctx.today : QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today.addDays(1));
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
    CBDevice->clear();
    // The first device entry is the catalog's "all" text, and filterFromControls recognizes it by
    // that text.
    CBDevice->addItem(m_ctx.catalog->GetMsgText("N_AllDevice"));
    CBDevice->addItems(m_ctx.deviceAddresses);
    CBDevice->setCurrentIndex(0);
    // Any earlier result is dropped, which also resets the status bar through resultChanged.
    m_model->close();

    BusyCursor busy;
    CBAlarmType->clear();
    CBAlarmType->addItem(m_ctx.catalog->GetMsgText("N_All"));
    CBAlarmType->setCurrentIndex(0);
    CBConsole->clear();
    CBConsole->addItem(m_ctx.catalog->GetMsgText("N_AllConsole"));
    CBConsole->setCurrentIndex(0);
    try {
        // prepareTable runs first because it adds the columns and indexes that older files lack.
        // On failure the error is only logged, and the type and console lists keep just their
        // "all" entry.
        m_store.prepareTable();
        CBAlarmType->addItems(m_store.distinctTypes());
        CBConsole->addItems(m_store.distinctConsoles());
    } catch (const Error &e) {
        if (m_ctx.errorLog)
            m_ctx.errorLog->LogError(e.message());
    }
}

void TFrmAlarmQuery::showCount()
{
    const QString label = m_ctx.catalog->GetMsgText("N_Records");
    // The count is the model's row count, not the proxy's. The prefix note shows only for an open
    // result whose filter used a typed prefix, with its "%s" replaced by that prefix.
    sbInfoPanel0->setText(m_model->isOpen() ? label + QString::number(m_model->rowCount())
                                            : label + QStringLiteral(" 0"));
    sbInfoPanel1->setText(m_model->isOpen() && !m_lastFilter.devicePrefix.isEmpty()
                              ? m_ctx.catalog->GetMsgText("N_DevicePrefix_Ps")
                                    .replace(QLatin1String("%s"), m_lastFilter.devicePrefix)
                              : QString());
}

std::optional<AlarmFilter> TFrmAlarmQuery::filterFromControls()
{
    std::optional<AlarmFilter> f = QueryRange(DateTimePicker1->date(), ComboBox1->currentText(),
                                              DateTimePicker2->date(), ComboBox2->currentText());
    // QueryRange refuses an end before the start; in that case the user is told and no query runs.
    if (!f) {
        m_ctx.messages->information(m_ctx.catalog->GetMsgText("N_T2MustBgT1"));
        return std::nullopt;
    }
    // A device of the list is that device alone (192.168.1.1 is not .10 to
    // .199); typed text is the start of the address, and the status bar
    // says so with the result.
    const QString device = CBDevice->currentText().trimmed();
    if (!device.isEmpty() && device != m_ctx.catalog->GetMsgText("N_AllDevice").trimmed()) {
        // Only an address from the context's list is matched exactly; any other text typed is used
        // as a prefix.
        if (m_ctx.deviceAddresses.contains(device))
            f->device = device;
        else
            f->devicePrefix = device;
    }
    const QString type = CBAlarmType->currentText().trimmed();
    if (!type.isEmpty() && type != m_ctx.catalog->GetMsgText("N_All").trimmed())
        f->typeText = type;
    const QString console = CBConsole->currentText().trimmed();
    if (!console.isEmpty() && console != m_ctx.catalog->GetMsgText("N_AllConsole").trimmed())
        f->console = console;
    return f;
}

void TFrmAlarmQuery::runQuery(const AlarmFilter &filter)
{
    BusyCursor busy;
    // The filter is set before querying, because setRows or close emits resultChanged and
    // showCount reads m_lastFilter.
    m_lastFilter = filter;
    try {
        m_model->setRows(m_store.query(filter)); // the count and the prefix note follow
    } catch (const Error &e) {
        // A failed query leaves no result rather than keeping the previous one.
        m_model->close();
        m_ctx.messages->plain(m_ctx.catalog->GetMsgText("N_OptErrReason") + e.message());
    }
}

void TFrmAlarmQuery::Button1Click()
{
    if (const std::optional<AlarmFilter> f = filterFromControls())
        runQuery(*f);
}

void TFrmAlarmQuery::Button2Click()
{
    // There is nothing to delete without an open, non-empty result, and the user confirms before
    // any work starts.
    if (!m_model->isOpen() || m_model->rowCount() == 0)
        return;
    if (!m_ctx.messages->standardConfirmation(m_ctx.catalog->GetMsgText("N_RealDelRecords")))
        return;
    // Every row of the result is deleted, not only the selected ones.
    std::vector<qint64> ids;
    ids.reserve(m_model->rows().size());
    for (const StoredAlarm &a : m_model->rows())
        ids.push_back(a.Id);
    {
        BusyCursor busy;
        // Table repaints are held back while the batches run. processEvents after each batch keeps
        // the window responsive but ignores user input.
        dxMain->setUpdatesEnabled(false);
        try {
            m_store.remove(ids, [](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        } catch (const Error &e) {
            m_ctx.messages->plain(m_ctx.catalog->GetMsgText("N_DelErrReason") + e.message());
        }
        dxMain->setUpdatesEnabled(true);
    }
    // What is left of the result (nothing, unless a batch failed).
    runQuery(m_lastFilter);
}

int TFrmAlarmQuery::shownRows() const
{
    // Counts through the proxy, so export and cellText follow the order the table shows.
    return m_sorted->rowCount();
}

QString TFrmAlarmQuery::cellText(int row, int column) const
{
    return m_sorted->index(row, column).data().toString();
}

void TFrmAlarmQuery::Button3Click()
{
    // Export needs an open, non-empty result and a file chooser in the context.
    if (!m_model->isOpen() || m_model->rowCount() == 0 || !m_ctx.files)
        return;
    const std::optional<SaveFileChoice> chosen = m_ctx.files->ChooseSaveFile(
        this, windowTitle(),
        {QStringLiteral("Excel File(*.Xls)"), QStringLiteral("Excel 2007 File(*.xlsx)")});
    // A cancelled or blank choice ends here. After this, filter index 1 means the .xlsx entry and
    // any other index the .XLS one.
    if (!chosen || chosen->name.trimmed().isEmpty())
        return;
    // A name typed without an extension takes the chosen filter's.
    const QString path = AlarmExportFileName(chosen->name, chosen->filter == 1 ? QStringLiteral(".xlsx")
                                                                               : QStringLiteral(".XLS"));
    const QFileInfo target(path);
    // Overwriting needs a yes from the user, then a regular, writable file in a writable folder;
    // otherwise the user is told before anything is written.
    if (target.exists()) {
        if (!m_ctx.messages->standardConfirmation(m_ctx.catalog->GetMsgText("N_FileExistsOverYN")))
            return;
        // The new file replaces the old one only once it is complete; what
        // cannot be replaced is said before anything is written.
        if (!target.isFile() || !target.isWritable() || !QFileInfo(target.absolutePath()).isWritable()) {
            m_ctx.messages->plain(m_ctx.catalog->GetMsgText("N_FileOverFaild"));
            return;
        }
    }
    ExportTable table;
    // Titles and cells come from the proxy, so the file gets the current titles and the rows in
    // the order the table shows them.
    for (int c = 0; c < m_sorted->columnCount(); ++c)
        table.titles << m_sorted->headerData(c, Qt::Horizontal).toString();
    table.rows = shownRows();
    table.cell = [this](int row, int column) { return cellText(row, column); };
    // Events are processed during writing, without user input, so the window repaints during long
    // exports.
    table.progress = [](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    BusyCursor busy;
    try {
        WriteExcel(path, table);
    } catch (const Error &e) {
        m_ctx.messages->plain(m_ctx.catalog->GetMsgText("N_OptErrReason") + e.message());
    }
}

} // namespace rw
