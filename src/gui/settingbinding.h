#pragma once

#include "core/settings/settings.h"

class QCheckBox;
class QLineEdit;
class QWidget;

inline const QString nulRefused = QStringLiteral(
    "Een NUL-teken kan niet in het instellingenbestand worden bewaard; de tekst is niet overgenomen");

// Ties a field to its setting both ways: what the operator types is the setting's value at its next
// use, and a value set elsewhere (restore, folder picker) shows in the field. A text the settings file
// cannot hold is refused with nulRefused shown beside the field.
void bindText(QLineEdit *field, Settings &settings, Setting setting);
void bindFlag(QCheckBox *box, Settings &settings, Setting setting);

// Binds every line edit and check box below `page` whose object name is the name of a setting.
void bindSettingFields(QWidget *page, Settings &settings);
