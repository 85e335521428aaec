/*
 * Builds an IPv4 address edit from four line edits joined by dot labels, and moves the focus
 * between them as the operator types. text and setText convert between the fields and dotted text,
 * with no checks beyond each field's validator.
 */
#include "config/gui/ip_edit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace rw {

IpEdit::IpEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Field%1").arg(i + 1));
        edit->setProperty("Tag", 999); // numbers, not texts
        // Each field holds at most three digits, and the validator checks them against 0..255.
        edit->setValidator(new QIntValidator(0, 255, edit));
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(40);
        // The widget filters each field's key presses, so that a typed dot moves on to the next
        // field instead of being entered.
        edit->installEventFilter(this);
        m_fields[std::size_t(i)] = edit;
        layout->addWidget(edit);
        if (i < 3)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        // Only typing advances, since setText does not emit textEdited. A third character in
        // fields 0..2 moves the focus on, and the last field keeps it.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &t) {
            if (t.size() == 3 && i < 3)
                m_fields[std::size_t(i + 1)]->setFocus();
        });
    }
    setFocusProxy(m_fields[0]);
}

QString IpEdit::text() const
{
    QStringList parts;
    for (QLineEdit *e : m_fields)
        parts << e->text();
    return parts.join(QLatin1Char('.'));
}

void IpEdit::setText(const QString &dotted)
{
    // Example: " 10.0.1 " gives the parts 10, 0 and 1, so field 4 gets parts.value(3), which is
    // empty. Any parts past the fourth are ignored.
    const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        m_fields[std::size_t(i)]->setText(parts.value(i).trimmed());
}

QString IpEdit::field(int i) const
{
    return i >= 0 && i < 4 ? m_fields[std::size_t(i)]->text() : QString();
}

bool IpEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        for (int i = 0; i < 3; ++i)
            if (watched == m_fields[std::size_t(i)] && k->text() == QLatin1String(".")) {
                m_fields[std::size_t(i + 1)]->setFocus();
                m_fields[std::size_t(i + 1)]->selectAll();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rw
