/*
 * Builds the vehicle page from its form and binds its named fields to the settings.
 */
#include "gui/pages/wagenspage.h"
#include "ui_wagenspage.h"

#include "gui/settingbinding.h"

WagensPage::WagensPage(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::WagensPage>()) {
    ui_->setupUi(this);
    bindSettingFields(this, settings);
}

WagensPage::~WagensPage() = default;
