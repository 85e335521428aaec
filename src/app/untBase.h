#pragma once

#include <QDialog>

class QKeyEvent;

namespace rw {

class ConsoleMessageEvent;
class Language;
class TMulFormLang;

// TfrmBase: the base of every dialog of the console.
//
// What a derived dialog gets:
//  - Translation. MulFrmLang1 (a TMulFormLang, see i18n/gui/form_translators.h)
//    translates the dialog from the current language file every time it is
//    shown, so a dialog shown after a change of language shows the new one.
//    The section is the dialog's class name and the keys are its
//    components' objectNames, so a derived dialog MUST declare Q_OBJECT and
//    should give itself and each translatable control an objectName (the
//    dialog's defaults to its class name without the "T"). Controls whose
//    text is data or set by code at run time get the dynamic property
//    "Tag" = 999 (or go into MulFrmLang1->IgnoreControls). A dialog whose
//    list views carry translatable column titles sets
//    MulFrmLang1->setIncludeListViewHead(true) in its constructor.
//  - The look: font "宋体" 13 px (character set GB2312), stays on top of other
//    windows (setStayOnTop(false) for a normal window), centred on the screen
//    at every showing (setPlacement(Placement::ParentCentre) to centre on the
//    parent's window instead).
//  - Key preview: DoKeyDown sees every key pressed anywhere in the dialog
//    ahead of the control that has the focus.
//  - Hooks, all virtual with a default:
//      AfterShow()      end of every showing, after the translation: load data here
//      AfterHide()      the dialog was hidden or closed (not minimised)
//      DoKeyDown(...)   Enter moves the focus on, as Tab would
//      CanClose()       false keeps the dialog open (close(), accept(), reject())
//      DoMessage(m)     console message 0x10F6 with WParam != 255 (batch
//                       acknowledgements arrive as BatchAckEvent, WParam 4/10)
//      DoMessage255(m)  console message 0x10F6 with WParam 255
//
// Construction needs the run's Language (may be null in tests: then nothing
// is translated). Dialogs that live for the whole run are created once and
// shown again; the others are created per use.
class TfrmBase : public QDialog
{
    Q_OBJECT
public:
    enum class Placement { ScreenCentre, ParentCentre };

    explicit TfrmBase(Language *language, QWidget *parent = nullptr);
    ~TfrmBase() override;

    // The dialog's translator (owned by the dialog).
    TMulFormLang *MulFrmLang1 = nullptr;

    Language *language() const { return m_language; }
    // The language id in force when the dialog was last translated.
    quint16 translatedLangId() const { return m_langId; }
    // How many times the dialog has been translated (for diagnostics and tests).
    int translationCount() const { return m_translations; }

    void setStayOnTop(bool on);
    bool stayOnTop() const;
    void setPlacement(Placement p) { m_placement = p; }
    Placement placement() const { return m_placement; }

    // QDialog::done asks CanClose first.
    void done(int result) override;

protected:
    // Showing and hiding by the window system (minimise, restore) is not a
    // showing: neither hook runs for it.
    virtual void AfterShow() {}
    virtual void AfterHide() {}
    // Called for every key pressed in the dialog, ahead of the control that
    // has the focus (sender). Setting key to 0 keeps the key from the control.
    virtual void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift);
    virtual bool CanClose() { return true; }
    virtual void DoMessage(ConsoleMessageEvent &message) { Q_UNUSED(message); }
    virtual void DoMessage255(ConsoleMessageEvent &message) { Q_UNUSED(message); }

    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool event(QEvent *e) override;
    // Enter that no control took does not press a default button.
    void keyPressEvent(QKeyEvent *e) override;

private:
    class KeyPreview;
    void centre();
    bool previewKey(QObject *watched, QEvent *e);

    Language *m_language;
    bool m_translateOnShow = false;
    quint16 m_langId = 0;
    int m_translations = 0;
    Placement m_placement = Placement::ScreenCentre;
    KeyPreview *m_keyPreview = nullptr; // watches the application's keys while shown
};

} // namespace rw
