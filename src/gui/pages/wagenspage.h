#pragma once

#include "ui_wagenspage.h"

#include <QWidget>

class Settings;

// "Wagens": the vehicle-kind letters for taxi, bus and wheelchair bus.
class WagensPage : public QWidget {
    Q_OBJECT

public:
    explicit WagensPage(Settings &settings, QWidget *parent = nullptr);

private:
    Ui::WagensPage ui_;
};
