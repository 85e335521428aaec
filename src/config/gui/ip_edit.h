#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

namespace rw {

// An IPv4 address in four fields of 0..255 (the address edit of the
// configuration dialogs). A dot or a full field moves on to the next field.
class IpEdit : public QWidget
{
    Q_OBJECT
public:
    explicit IpEdit(QWidget *parent = nullptr);

    // "a.b.c.d"; a field left empty stays empty ("10..0.1").
    QString text() const;
    // Fills the fields from dotted text (missing parts empty).
    void setText(const QString &dotted);
    // The text of field i (0..3), as typed.
    QString field(int i) const;
    QLineEdit *fieldEdit(int i) const { return m_fields[std::size_t(i)]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QLineEdit *, 4> m_fields{};
};

} // namespace rw
