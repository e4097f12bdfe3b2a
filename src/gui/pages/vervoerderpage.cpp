/*
 * Builds the carrier page from its form and binds each field named after a setting.
 */
#include "gui/pages/vervoerderpage.h"
#include "ui_vervoerderpage.h"

#include "gui/settingbinding.h"

VervoerderPage::VervoerderPage(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::VervoerderPage>()) {
    ui_->setupUi(this);
    bindSettingFields(this, settings);
}

VervoerderPage::~VervoerderPage() = default;
