/*
 * Sets up the alarm list table and handles its one keyboard shortcut.
 */
#include "alarms/gui/alarm_list_view.h"

#include "alarms/alarm_list.h"
#include "common/services.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace rw {

AlarmListView::AlarmListView(AlarmList *alarms, QWidget *parent) : QTableView(parent), m_alarms(alarms)
{
    setObjectName(QStringLiteral("ListView1"));
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the same fixed height: one line of text plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setModel(alarms);
    // The model is set first because header sections only exist once it has columns; the first
    // four then take their widths from ColumnWidths.
    for (int i = 0; i < 4; ++i)
        horizontalHeader()->resizeSection(i, ColumnWidths[i]);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::red);
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0)); // cream
    pal.setColor(QPalette::AlternateBase, QColor(0xFF, 0xFB, 0xF0));
    setPalette(pal);
}

void AlarmListView::keyPressEvent(QKeyEvent *e)
{
    // Only these four modifiers count, so flags such as the keypad one are ignored, but
    // Ctrl+Alt+Shift+C falls through to the normal handling.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (e->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::AltModifier)) {
        // The key is consumed even when no message service is set; a missing list counts as 0.
        if (m_messages)
            m_messages->plain(QString::number(m_alarms ? m_alarms->count() : 0));
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

} // namespace rw
