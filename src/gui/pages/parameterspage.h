#pragma once

#include "core/settings/settings.h"

#include <QWidget>

#include <memory>

class OperatorPort;

namespace Ui {
class ParametersPage;
} // namespace Ui

// "Parameters": the keys and letters every booked ride receives, the inbox and outbox folders with their
// pickers, and the switches for backups, log files and combining.
class ParametersPage : public QWidget {
    Q_OBJECT

public:
    ParametersPage(Settings &settings, OperatorPort &operatorPort, QWidget *parent = nullptr);
    ~ParametersPage() override;

    // The "..." buttons: `SpeedButton3Click` for the inbox, `SpeedButton1Click` for the outbox.
    void SpeedButton3Click() { pickFolder(Setting::xRVXInkomend); }
    void SpeedButton1Click() { pickFolder(Setting::xRVXUitgaand); }

private:
    // The picker does not start in the field's folder; a cancelled pick leaves the field as it was.
    void pickFolder(Setting setting);

    std::unique_ptr<Ui::ParametersPage> ui_;
    Settings &settings_;
    OperatorPort &operator_;
};
