#include "app/untBase.h"

#include "common/console_message.h"
#include "i18n/gui/form_translators.h"
#include "i18n/language.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace rw {

// The dialog's key preview: an application-wide filter of its own, so that a
// dialog's own eventFilter sees only what it installed itself on.
class TfrmBase::KeyPreview : public QObject
{
public:
    explicit KeyPreview(TfrmBase *form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject *watched, QEvent *e) override { return m_form->previewKey(watched, e); }

private:
    TfrmBase *m_form;
};

TfrmBase::TfrmBase(Language *language, QWidget *parent) : QDialog(parent), m_language(language)
{
    setWindowTitle(QStringLiteral("frmBase"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    setFont(f);
    setProperty("FontCharset", 134); // GB2312
    setStayOnTop(true);

    MulFrmLang1 = new TMulFormLang(this);
    MulFrmLang1->setObjectName(QStringLiteral("MulFrmLang1"));
    if (m_language)
        MulFrmLang1->setHome(m_language->home().root());
    MulFrmLang1->setLangFileName(QStringLiteral("LangCHN.MUL"));
    // The rest are the translator's defaults: no empty-string skipping,
    // auto-create on, no brackets, Tag 999 ignored, Caption / Tabs + Items,
    // form caption translated, no list view or tree view items.

    m_keyPreview = new KeyPreview(this);
    m_translateOnShow = true;
}

TfrmBase::~TfrmBase()
{
    if (qApp)
        qApp->removeEventFilter(m_keyPreview);
}

void TfrmBase::setStayOnTop(bool on)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

bool TfrmBase::stayOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TfrmBase::done(int result)
{
    if (!CanClose())
        return;
    QDialog::done(result);
}

void TfrmBase::centre()
{
    QRect area;
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    if (m_placement == Placement::ParentCentre && host)
        area = host->frameGeometry();
    else if (QScreen *s = (host ? host->screen() : screen()))
        area = s->availableGeometry();
    if (area.isValid())
        move(area.center().x() - width() / 2, area.center().y() - height() / 2);
}

void TfrmBase::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    qApp->removeEventFilter(m_keyPreview); // installed once
    qApp->installEventFilter(m_keyPreview);
    if (e->spontaneous())
        return; // restored from minimised: the same showing goes on
    centre();
    if (m_translateOnShow && m_language) {
        ApplyLanguage(MulFrmLang1, nullptr, *m_language);
        m_langId = m_language->id();
        ++m_translations;
    }
    AfterShow();
}

void TfrmBase::hideEvent(QHideEvent *e)
{
    qApp->removeEventFilter(m_keyPreview);
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        AfterHide(); // minimised is not closed
}

bool TfrmBase::event(QEvent *e)
{
    if (e->type() == ConsoleMessageEvent::eventType()) {
        auto *m = static_cast<ConsoleMessageEvent *>(e);
        if (m->wParam() == 255)
            DoMessage255(*m);
        else
            DoMessage(*m);
        return true;
    }
    return QDialog::event(e);
}

bool TfrmBase::previewKey(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // The key as it first arrives (at the focus widget, or at the dialog
        // when nothing has the focus), not again while it travels up to the
        // parents.
        QWidget *focus = QApplication::focusWidget();
        const bool first = focus ? w == focus : w == this;
        if (first && w->window() == this) {
            auto *ke = static_cast<QKeyEvent *>(e);
            int key = ke->key();
            DoKeyDown(w, key, ke->modifiers());
            if (key == 0)
                return true;
        }
    }
    return false;
}

void TfrmBase::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        focusNextChild();
}

void TfrmBase::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace rw
