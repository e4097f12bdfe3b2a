#pragma once

#include "ui_updatepage.h"

#include <QWidget>

// The last page: the manual update check and the protocol version of the RVX exchange.
class UpdatePage : public QWidget {
    Q_OBJECT

public:
    explicit UpdatePage(QWidget *parent = nullptr);

signals:
    // "UPDATE CONTROLE" (`SpeedButton4Click`).
    void updateRequested();

private:
    Ui::UpdatePage ui_;
};
