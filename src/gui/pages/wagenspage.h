#pragma once

#include <QWidget>

#include <memory>

class Settings;

namespace Ui {
class WagensPage;
} // namespace Ui

// "Wagens": the vehicle-kind letters for taxi, bus and wheelchair bus.
class WagensPage : public QWidget {
    Q_OBJECT

public:
    explicit WagensPage(Settings &settings, QWidget *parent = nullptr);
    ~WagensPage() override;

private:
    std::unique_ptr<Ui::WagensPage> ui_;
};
