/*
 * Two helpers for the device dialogs: one posts the closing message to the main window, and the
 * other builds the right-aligned OK and cancel button row.
 */
#include "config/gui/device_dialog_context.h"

#include "common/console_message.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace rw {

void TellMainWindowDialogClosed(QWidget *mainWindow)
{
    // With no main window nothing is posted. Qt takes ownership of the posted event and delivers
    // it later through the event loop.
    if (mainWindow)
        QCoreApplication::postEvent(mainWindow, new ConsoleMessageEvent(9999, 0));
}

QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setAutoDefault(false);
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    // Only cancel is wired here; the caller connects ok itself.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QWidget::close);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace rw
