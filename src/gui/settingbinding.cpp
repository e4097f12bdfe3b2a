/*
 * Binds form fields to settings in both directions. bindSettingFields finds each line edit and
 * check box whose object name names a setting. bindText and bindFlag then copy the value in, write
 * each change out and follow later changes. Line edits also get a validator that refuses NUL
 * characters.
 */
#include "gui/settingbinding.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace {

// The settings file cannot hold a NUL character, which a paste can bring in: a text holding one is
// refused as a whole, and the operator is told why.
class StorableTextValidator : public QValidator {
public:
    explicit StorableTextValidator(QLineEdit *field)
        : QValidator(field)
        , field_(field) {}

    // Any text holding a NUL is Invalid, so the line edit keeps its previous text; the cursor
    // position is not used.
    State validate(QString &input, int &) const override {
        if (!input.contains(QChar(u'\0')))
            return Acceptable;
        // The message appears just below the field's top-left corner.
        QToolTip::showText(field_->mapToGlobal(QPoint(0, field_->height())), nulRefused, field_);
        return Invalid;
    }

private:
    QLineEdit *field_;
};

} // namespace

void bindText(QLineEdit *field, Settings &settings, Setting setting) {
    field->setValidator(new StorableTextValidator(field));
    field->setText(settings.text(setting));
    // With the settings as context, this connection ends if the settings object is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, &settings,
                     [&settings, setting](const QString &text) { settings.setText(setting, text); });
    QObject::connect(&settings, &Settings::changed, field, [field, &settings, setting](Setting changed) {
        // The comparison stops the round trip: the field's own edit reaches the settings and comes
        // back equal, so the text and cursor are left alone.
        if (changed == setting && field->text() != settings.text(setting))
            field->setText(settings.text(setting));
    });
}

void bindFlag(QCheckBox *box, Settings &settings, Setting setting) {
    box->setChecked(settings.flag(setting));
    QObject::connect(box, &QCheckBox::toggled, &settings,
                     [&settings, setting](bool on) { settings.setFlag(setting, on); });
    QObject::connect(&settings, &Settings::changed, box, [box, &settings, setting](Setting changed) {
        // Setting the box to its current state emits no toggled signal, so a change made from the
        // box ends here.
        if (changed == setting)
            box->setChecked(settings.flag(setting));
    });
}

void bindSettingFields(QWidget *page, Settings &settings) {
    const QList<QLineEdit *> fields = page->findChildren<QLineEdit *>();
    for (QLineEdit *field : fields) {
        // Fields whose names match no setting stay unbound; findChildren searches the whole tree
        // under the page, not only its direct children.
        if (const auto setting = settingByName(field->objectName()))
            bindText(field, settings, *setting);
    }
    const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (const auto setting = settingByName(box->objectName()))
            bindFlag(box, settings, *setting);
    }
}
