#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class UpdatePage;
} // namespace Ui

// The last page: the manual update check and the protocol version of the RVX exchange.
class UpdatePage : public QWidget {
    Q_OBJECT

public:
    explicit UpdatePage(QWidget *parent = nullptr);
    ~UpdatePage() override;

signals:
    // "UPDATE CONTROLE" (`SpeedButton4Click`).
    void updateRequested();

private:
    std::unique_ptr<Ui::UpdatePage> ui_;
};
