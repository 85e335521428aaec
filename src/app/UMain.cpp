#include "app/UMain.h"

namespace rw {

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
}

} // namespace rw
