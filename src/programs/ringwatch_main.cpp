#include "app/UMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    rw::TFrmMain w;
    w.show();
    return app.exec();
}
