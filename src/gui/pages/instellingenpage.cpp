/*
 * Builds the settings page from its form, binds its named fields to the settings and forwards the
 * TEST button's click as testRequested.
 */
#include "gui/pages/instellingenpage.h"
#include "ui_instellingenpage.h"

#include "gui/settingbinding.h"

InstellingenPage::InstellingenPage(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::InstellingenPage>()) {
    ui_->setupUi(this);
    bindSettingFields(this, settings);
    connect(ui_->Button3, &QPushButton::clicked, this, &InstellingenPage::testRequested);
}

InstellingenPage::~InstellingenPage() = default;
