#include "instellingenpage.h"

#include "settingbinding.h"

InstellingenPage::InstellingenPage(Settings &settings, QWidget *parent)
    : QWidget(parent) {
    ui_.setupUi(this);
    bindSettingFields(this, settings);
    connect(ui_.Button3, &QPushButton::clicked, this, &InstellingenPage::testRequested);
}
