#pragma once

#include "core/platform/rvxerror.h"
#include "core/update/appupdate.h"
#include "core/update/updatedownload.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class UpdateNotifyBox;
}

// The window that offers a newer build: its release notes, its web page, and the button that downloads
// and installs it.
class UpdateNotifyBox : public QDialog {
    Q_OBJECT

public:
    UpdateNotifyBox(UpdateOffer offer, UpdateDownloadContext context, QWidget *parent = nullptr);
    ~UpdateNotifyBox() override;

    // The error that ended the download, if one did. It cannot leave through the event loop that ran the
    // click, so it waits here until the window has closed.
    const std::optional<RvxError> &failure() const { return failure_; }

    // Escape and the title bar's close button do nothing while a download runs: the window has to stay
    // until the download has ended.
    void reject() override;

private:
    void downloadAndInstall();
    void openPage();
    void disableButtons();

    std::unique_ptr<Ui::UpdateNotifyBox> ui_;
    UpdateOffer offer_;
    UpdateDownloadContext context_;
    bool downloading_ = false;
    std::optional<RvxError> failure_;
};
