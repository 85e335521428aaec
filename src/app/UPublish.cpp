/*
 * Builds the read-only release-notes dialog: the constructor fills one text box from the static
 * Lines(), joined with newlines, and puts it edge to edge in a vertical layout.
 */
#include "app/UPublish.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace rw {

TFrmPublish::TFrmPublish(Language *language, QWidget *parent) : TfrmBase(language, parent)
{
    setObjectName(QStringLiteral("FrmPublish"));
    setWindowTitle(QStringLiteral("版本信息"));
    resize(420, 220);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    // NoWrap keeps each stored line on one row; the scroll bars are always on so that a row wider
    // than the box can still be read sideways.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f = RichEdit1->font();
    f.setPixelSize(16);
    RichEdit1->setFont(f);
    QPalette pal = RichEdit1->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 128)); // navy
    RichEdit1->setPalette(pal);
    // Lines() returns four entries, so the box shows four rows; one note is split across two
    // entries, and each entry starts a row of its own.
    RichEdit1->setPlainText(Lines().join(QLatin1Char('\n')));
    layout->addWidget(RichEdit1);
}

QStringList TFrmPublish::Lines()
{
    return {QStringLiteral("V1.3.3 build100824T,在上一版本基础上，支持更多"), QStringLiteral("设备联网"),
            QStringLiteral("V1.3.2 build100611T,该版本在原版本V1.2.2基础"),
            QStringLiteral("上添加了手动添加设备功能")};
}

} // namespace rw
