#include "vervoerderpage.h"

#include "settingbinding.h"

VervoerderPage::VervoerderPage(Settings &settings, QWidget *parent)
    : QWidget(parent) {
    ui_.setupUi(this);
    bindSettingFields(this, settings);
}
