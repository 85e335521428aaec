#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace rw {

class CommandTable;
class CoreSession;
class DiagramWindow;

// The tool bar's arrangement and drawing file buttons: save the arrangement
// (ToolButton1), delete it (ToolButton2), import a drawing file
// (ToolButton8) and export the diagram as a drawing file, picture or DXF
// drawing (ToolButton12).
class ArrangementController : public QObject
{
    Q_OBJECT
public:
    ArrangementController(CoreSession &session, DiagramWindow &window, CommandTable &commands,
                          QObject *parent = nullptr);

    void ToolButton1Click();  // "保存设备成形"
    void ToolButton2Click();  // "取消设备成形"
    void ToolButton8Click();  // "导入网络拓扑文件"
    void ToolButton12Click(); // "导出网络拓扑文件"

    // The file dialogs; tests answer instead. Empty: cancelled.
    std::function<QString()> chooseDrawingToOpen;
    std::function<QString()> chooseExportFile;

    // The save dialog's filters, the first preselected.
    static QStringList exportFilters();

private:
    void showDiagramPage();
    void fail(const QString &reason);

    CoreSession &m_session;
    DiagramWindow &m_window;
};

} // namespace rw
