#pragma once

#include <QWidget>

#include <memory>

class Settings;

namespace Ui {
class VervoerderPage;
} // namespace Ui

// "Vervoerder": the two carrier codes under which RVX sends this company's orders.
class VervoerderPage : public QWidget {
    Q_OBJECT

public:
    explicit VervoerderPage(Settings &settings, QWidget *parent = nullptr);
    ~VervoerderPage() override;

private:
    std::unique_ptr<Ui::VervoerderPage> ui_;
};
