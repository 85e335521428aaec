#pragma once

#include <QMainWindow>

namespace rw {

class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
};

} // namespace rw
