/*
 * Builds the parameters page and binds its fields to the settings. Its two folder buttons pick the
 * inbox or outbox folder through the operator port.
 */
#include "gui/pages/parameterspage.h"
#include "ui_parameterspage.h"

#include "core/platform/operatorport.h"
#include "gui/settingbinding.h"

#include <QDir>

ParametersPage::ParametersPage(Settings &settings, OperatorPort &operatorPort, QWidget *parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::ParametersPage>())
    , settings_(settings)
    , operator_(operatorPort) {
    ui_->setupUi(this);
    bindSettingFields(this, settings);
    connect(ui_->SpeedButton3, &QToolButton::clicked, this, &ParametersPage::SpeedButton3Click);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &ParametersPage::SpeedButton1Click);
}

ParametersPage::~ParametersPage() = default;

void ParametersPage::pickFolder(Setting setting) {
    const QString folder = operator_.pickFolder(QStringLiteral("XML bestanden"), QString());
    // An empty result means the pick was cancelled. A chosen folder is stored with native
    // separators, and the bound field then shows the new value.
    if (!folder.isEmpty())
        settings_.setText(setting, QDir::toNativeSeparators(folder));
}
