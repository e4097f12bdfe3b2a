#pragma once

#include "core/settings/settings.h"

class QCheckBox;
class QLineEdit;
class QWidget;

// Ties a field to its setting both ways: what the operator types is the setting's value at its next
// use, and a value set elsewhere (restore, folder picker) shows in the field.
void bindText(QLineEdit *field, Settings &settings, Setting setting);
void bindFlag(QCheckBox *box, Settings &settings, Setting setting);

// Binds every line edit and check box below `page` whose object name is the name of a setting.
void bindSettingFields(QWidget *page, Settings &settings);
