#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QTimer;

namespace rw {

// The busy panel that long operations lay over a window: a borderless
// 300 x 50 panel centred on its parent, with a caption that grows dots
// ("正在执行，请稍后.", "..", up to five, then one again) and a progress gauge.
//
// Use: disable the window, create the panel on it, set Cap and the maximum,
// Start(true), Step(1) per item while letting the window process events now
// and then, Finish(), delete the panel, enable the window again. The timer
// hides the panel on its first tick once the position has reached the
// maximum (at once for a maximum of 0).
class TProcPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Cap READ Cap WRITE setCap)
    Q_PROPERTY(int TimIntVal READ TimIntVal WRITE setTimIntVal)
public:
    static constexpr int PanelWidth = 300;
    static constexpr int PanelHeight = 50;

    // Placed centred on the parent (halves rounded toward zero), caption
    // "正在执行，请稍后", timer off.
    explicit TProcPanel(QWidget *parent);

    QString Cap() const { return m_cap; }
    // Sets the caption (at most 255 characters) and shows it at once, without dots.
    void setCap(const QString &text);
    int TimIntVal() const;
    void setTimIntVal(int ms);

    void SetMax(int n);
    // On: timer running, panel visible, position 0. Off: timer stopped.
    void Start(bool on);
    // Adds n to the position (kept within 0..maximum).
    void Step(int n);
    // Position := maximum; the next tick hides the panel.
    void Finish();

    int maximum() const { return m_max; }
    int position() const { return m_position; }
    int dotCounter() const { return m_dots; }
    bool running() const;
    QString labelText() const;

    // One timer tick (the timer calls it every TimIntVal ms).
    void Tick();

private:
    void showPosition();

    QLabel *m_label;
    QProgressBar *m_gauge;
    QTimer *m_timer;
    QString m_cap;
    int m_max = 100;
    int m_position = 0;
    int m_dots = 1;
};

} // namespace rw
