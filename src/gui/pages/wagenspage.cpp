#include "wagenspage.h"

#include "settingbinding.h"

WagensPage::WagensPage(Settings &settings, QWidget *parent)
    : QWidget(parent) {
    ui_.setupUi(this);
    bindSettingFields(this, settings);
}
