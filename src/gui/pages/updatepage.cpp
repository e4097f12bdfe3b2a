#include "updatepage.h"

UpdatePage::UpdatePage(QWidget *parent)
    : QWidget(parent) {
    ui_.setupUi(this);
    connect(ui_.SpeedButton4, &QPushButton::clicked, this, &UpdatePage::updateRequested);
}
