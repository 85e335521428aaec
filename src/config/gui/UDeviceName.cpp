/*
 * Edits a device's name and number in two line edits and sends them with SetName. Input is checked
 * at three points. The validator caps the GBK byte length. eventFilter refuses disallowed keys,
 * clipboard shortcuts, middle clicks and input-method commits. checkInserted compares each
 * operator edit with the text before it, so text inserted any other way passes the same character
 * rule. m_texts keeps each edit's previous and current text, updated on every textChanged, and OK
 * runs CheckNameInput before anything is sent.
 */
#include "config/gui/UDeviceName.h"

#include "app/window_lock.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "config/device_commands.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "devices/device_info.h"
#include "topology/diagram/diagram_shapes.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace rw {

namespace {

// At most n GBK bytes (a Chinese character counts two): typing past them
// does nothing.
class GbkLengthValidator : public QValidator
{
public:
    GbkLengthValidator(int bytes, QObject *parent) : QValidator(parent), m_bytes(bytes) {}
    State validate(QString &input, int &) const override
    {
        // Counts encoded bytes, not characters. With 21 bytes, ten Chinese characters and one
        // letter (21 bytes) are accepted, and eleven Chinese characters (22 bytes) are refused as
        // Invalid, so the keystroke does nothing.
        return toGbk(input).size() > m_bytes ? Invalid : Acceptable;
    }

private:
    int m_bytes;
};

} // namespace

TFrmDName::TFrmDName(DeviceDialogContext context, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("FrmDName"));
    setWindowTitle(QStringLiteral("设备名称"));
    setStayOnTop(false);
    GroupBox1 = new QGroupBox(QStringLiteral("设备名称"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    EdtName = new QLineEdit(GroupBox1);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    GroupBox2 = new QGroupBox(QStringLiteral("设备编号"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    EdtLocation = new QLineEdit(GroupBox2);
    EdtLocation->setObjectName(QStringLiteral("EdtLocation"));
    for (QLineEdit *e : {EdtName, EdtLocation}) {
        e->setProperty("Tag", 999); // data, not texts
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setDragEnabled(false);
        e->setAcceptDrops(false);
        e->installEventFilter(this);
        e->setValidator(new GbkLengthValidator(kMaxBytes, e));
        // Runs on every change, including setText from ShowFor, so before and current always
        // follow the edit.
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            Texts &t = m_texts[e];
            t.before = t.current;
            t.current = e->text();
        });
        // textEdited fires only for operator changes, so the restoring setText in checkInserted is
        // not checked again.
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString &now) { checkInserted(e, now); });
    }
    (new QVBoxLayout(GroupBox1))->addWidget(EdtName);
    (new QVBoxLayout(GroupBox2))->addWidget(EdtLocation);
    QHBoxLayout *buttons = OkCancelRow(this, Button1, Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TFrmDName::Button1Click);
}

void TFrmDName::ShowFor(const QString &deviceKey)
{
    // Kept for Button1Click, which resolves the device again from this key.
    m_key = deviceKey;
    const Device *device = m_ctx.registry->FindDevice(deviceKey);
    // If the device is not found, the name is empty; the number is still read from the registry
    // attribute.
    EdtName->setText(device ? device->label : QString());
    EdtLocation->setText(m_ctx.registry->attribute(deviceKey, device_info::kLocation));
    if (m_ctx.lock)
        m_ctx.lock->hold(this);
    show();
    raise();
}

void TFrmDName::AfterShow()
{
    // OK is enabled again after being disabled by the previous send.
    Button1->setEnabled(true);
}

void TFrmDName::AfterHide()
{
    if (m_ctx.lock)
        m_ctx.lock->release(this);
    TellMainWindowDialogClosed(m_ctx.mainWindow);
}

QString TFrmDName::nameText() const
{
    return EdtName->text();
}

QString TFrmDName::numberText() const
{
    return EdtLocation->text();
}

bool TFrmDName::acceptsKey(QLineEdit *edit, const QString &text) const
{
    // The second argument tells the rule whether the edit is the name edit.
    return NameCharactersAllowed(text, edit == EdtName);
}

void TFrmDName::checkInserted(QLineEdit *edit, const QString &now)
{
    const Texts &t = m_texts.value(edit);
    // textChanged may come before or after textEdited: the text before the
    // edit is the one that is not the edit's result.
    const QString before = t.current == now ? t.before : t.current;
    // head becomes the length of the common prefix of the old and new text.
    qsizetype head = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head])
        ++head;
    // tail is the common suffix, bounded so that it never overlaps the prefix.
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    // What lies between is the insertion: before "ab", now "aXb" gives head 1, tail 1, inserted
    // "X". A pure deletion inserts nothing and passes.
    const QString inserted = now.mid(head, now.size() - head - tail);
    if (inserted.isEmpty() || acceptsKey(edit, inserted))
        return;
    // The restore emits textChanged, so m_texts follows it back.
    edit->setText(before);
    // The cursor goes back to where the insertion began.
    edit->setCursorPosition(int(head));
    m_ctx.console->messages->warning(QStringLiteral("提示"), QString::fromUtf8(kNameKeyRefused));
}

bool TFrmDName::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && (edit == EdtName || edit == EdtLocation)) {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // No clipboard: cut, copy and paste do nothing.
            if (k->matches(QKeySequence::Cut) || k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste))
                return true;
            const QString t = k->text();
            // Editing and moving keys carry no printable text and pass.
            if (!t.isEmpty() && t.at(0).isPrint() && !acceptsKey(edit, t)) {
                m_ctx.console->messages->warning(QStringLiteral("提示"), QString::fromUtf8(kNameKeyRefused));
                return true;
            }
        } else if ((event->type() == QEvent::MouseButtonRelease ||
                    event->type() == QEvent::MouseButtonPress) &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
            // No clipboard, not the selection's either (X11 middle-click paste).
            return true;
        } else if (event->type() == QEvent::InputMethod) {
            // Chinese characters arrive through the input method.
            auto *im = static_cast<QInputMethodEvent *>(event);
            // A commit with no string, for example only preedit text, passes.
            if (!im->commitString().isEmpty() && !acceptsKey(edit, im->commitString())) {
                m_ctx.console->messages->warning(QStringLiteral("提示"), QString::fromUtf8(kNameKeyRefused));
                return true;
            }
        }
    }
    // All other events go to the base handling.
    return TfrmBase::eventFilter(watched, event);
}

void TFrmDName::Button1Click()
{
    MessageService &box = *m_ctx.console->messages;
    // A refusal shows its text and moves focus to the field it names.
    if (const std::optional<Refusal> r = CheckNameInput(nameText(), numberText(), *m_ctx.catalog)) {
        box.plain(r->text);
        if (r->focus == Refusal::Field::Name)
            EdtName->setFocus();
        else if (r->focus == Refusal::Field::Number)
            EdtLocation->setFocus();
        return;
    }
    // Until the dialog is shown again, whatever the answer.
    Button1->setEnabled(false);
    // A device no longer found raises DeviceGoneError, which is caught and reported like a command
    // failure.
    const std::optional<CommandDevice> device = CommandDeviceOf(*m_ctx.registry, m_key);
    try {
        if (!device)
            throw DeviceGoneError();
        // Both texts are sent trimmed.
        m_ctx.commands->SetName(*device, nameText().trimmed(), numberText().trimmed());
    } catch (const Error &e) {
        // Each error is mapped to a catalog text id for the message.
        box.plain(m_ctx.catalog->GetMsgText(CommandFailureTextId(e)));
    }
}

} // namespace rw
