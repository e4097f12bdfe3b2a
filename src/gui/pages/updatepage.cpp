/*
 * Builds the update page from its form and forwards its button's click as updateRequested.
 */
#include "gui/pages/updatepage.h"
#include "ui_updatepage.h"

UpdatePage::UpdatePage(QWidget *parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::UpdatePage>()) {
    ui_->setupUi(this);
    connect(ui_->SpeedButton4, &QPushButton::clicked, this, &UpdatePage::updateRequested);
}

UpdatePage::~UpdatePage() = default;
