/*
 * Shows a busy panel: a fixed-size frame with a caption label and a progress bar, animated by a
 * timer (200 ms by default). The position and maximum live in members, and showPosition copies
 * them onto the gauge. Tick adds the dots and, once the position reaches the maximum, stops the
 * timer and hides the panel.
 */
#include "app/unt_Processing.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace rw {

TProcPanel::TProcPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ProcPanel"));
    setFrameShape(QFrame::NoFrame);
    setFixedSize(PanelWidth, PanelHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(181, 192, 241));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblCap"));
    QPalette lp = m_label->palette();
    lp.setColor(QPalette::WindowText, Qt::blue);
    m_label->setPalette(lp);
    layout->addWidget(m_label);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setTextVisible(false);
    m_gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: blue; }"));
    layout->addWidget(m_gauge, 1);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &TProcPanel::Tick);

    // Integer division, so odd halves round toward zero; without a parent the panel is neither
    // placed nor shown.
    if (parent)
        move(parent->width() / 2 - PanelWidth / 2, parent->height() / 2 - PanelHeight / 2);
    setCap(QStringLiteral("正在执行，请稍后"));
    showPosition();
    if (parent) {
        raise();
        show();
    }
}

void TProcPanel::setCap(const QString &text)
{
    m_cap = text.left(255);
    m_label->setText(m_cap);
}

int TProcPanel::TimIntVal() const
{
    return m_timer->interval();
}

void TProcPanel::setTimIntVal(int ms)
{
    m_timer->setInterval(ms);
}

void TProcPanel::SetMax(int n)
{
    m_max = n;
    // The upper bound is at least 0, so a negative maximum still gives std::clamp a valid range
    // and pins the position to 0.
    m_position = std::clamp(m_position, 0, std::max(m_max, 0));
    showPosition();
}

void TProcPanel::Start(bool on)
{
    if (!on) {
        m_timer->stop();
        return;
    }
    m_timer->start();
    raise();
    show();
    // The position resets after showing, so a panel reused for a second run starts empty.
    m_position = 0;
    showPosition();
}

void TProcPanel::Step(int n)
{
    m_position = std::clamp(m_position + n, 0, std::max(m_max, 0));
    showPosition();
}

void TProcPanel::Finish()
{
    m_position = std::max(m_max, 0);
    showPosition();
}

bool TProcPanel::running() const
{
    return m_timer->isActive();
}

QString TProcPanel::labelText() const
{
    return m_label->text();
}

void TProcPanel::Tick()
{
    // The counter runs 1..5, reaches 6 after the fifth tick and is reset here, giving one to five
    // dots in turn.
    if (m_dots < 1 || m_dots > 5)
        m_dots = 1;
    m_label->setText(m_cap + QString(m_dots, QLatin1Char('.')));
    ++m_dots;
    // With a maximum of 0 or less, this holds on the first tick, so the panel hides at once.
    if (m_position >= m_max) {
        m_timer->stop();
        hide();
    }
}

void TProcPanel::showPosition()
{
    // A range of at least 0..1 keeps the bar empty, not busy, for a maximum of 0; e.g. maximum 0
    // shows range 0..1 with value 0.
    m_gauge->setRange(0, std::max(m_max, 1));
    m_gauge->setValue(m_max > 0 ? m_position : 0);
}

} // namespace rw
