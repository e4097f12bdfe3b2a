#pragma once

#include <QWidget>

#include <memory>

class Settings;

namespace Ui {
class InstellingenPage;
} // namespace Ui

// "Instellingen": the database login, the connection test and the switch that turns processing on.
class InstellingenPage : public QWidget {
    Q_OBJECT

public:
    explicit InstellingenPage(Settings &settings, QWidget *parent = nullptr);
    ~InstellingenPage() override;

signals:
    // "TEST" (`Button3Click`).
    void testRequested();

private:
    std::unique_ptr<Ui::InstellingenPage> ui_;
};
