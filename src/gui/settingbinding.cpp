#include "gui/settingbinding.h"

#include <QCheckBox>
#include <QLineEdit>

void bindText(QLineEdit *field, Settings &settings, Setting setting) {
    field->setText(settings.text(setting));
    QObject::connect(field, &QLineEdit::textChanged, &settings,
                     [&settings, setting](const QString &text) { settings.setText(setting, text); });
    QObject::connect(&settings, &Settings::changed, field, [field, &settings, setting](Setting changed) {
        if (changed == setting && field->text() != settings.text(setting))
            field->setText(settings.text(setting));
    });
}

void bindFlag(QCheckBox *box, Settings &settings, Setting setting) {
    box->setChecked(settings.flag(setting));
    QObject::connect(box, &QCheckBox::toggled, &settings,
                     [&settings, setting](bool on) { settings.setFlag(setting, on); });
    QObject::connect(&settings, &Settings::changed, box, [box, &settings, setting](Setting changed) {
        if (changed == setting)
            box->setChecked(settings.flag(setting));
    });
}

void bindSettingFields(QWidget *page, Settings &settings) {
    const QList<QLineEdit *> fields = page->findChildren<QLineEdit *>();
    for (QLineEdit *field : fields) {
        if (const auto setting = settingByName(field->objectName()))
            bindText(field, settings, *setting);
    }
    const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (const auto setting = settingByName(box->objectName()))
            bindFlag(box, settings, *setting);
    }
}
