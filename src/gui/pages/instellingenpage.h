#pragma once

#include "ui_instellingenpage.h"

#include <QWidget>

class Settings;

// "Instellingen": the database login, the connection test and the switch that turns processing on.
class InstellingenPage : public QWidget {
    Q_OBJECT

public:
    explicit InstellingenPage(Settings &settings, QWidget *parent = nullptr);

signals:
    // "TEST" (`Button3Click`).
    void testRequested();

private:
    Ui::InstellingenPage ui_;
};
