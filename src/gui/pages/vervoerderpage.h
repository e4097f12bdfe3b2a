#pragma once

#include "ui_vervoerderpage.h"

#include <QWidget>

class Settings;

// "Vervoerder": the two carrier codes under which RVX sends this company's orders.
class VervoerderPage : public QWidget {
    Q_OBJECT

public:
    explicit VervoerderPage(Settings &settings, QWidget *parent = nullptr);

private:
    Ui::VervoerderPage ui_;
};
