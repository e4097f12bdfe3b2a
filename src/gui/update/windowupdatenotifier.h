#pragma once

#include "core/update/appupdate.h"
#include "core/update/updatedownload.h"

class QWidget;

// The window side of the update check: the offer in the notification window, shown modally, and web
// pages in the desktop's browser.
class WindowUpdateNotifier final : public UpdateNotifier {
public:
    explicit WindowUpdateNotifier(UpdateDownloadContext context, QWidget *parent = nullptr);

    // Returns when the window has closed. An error that ended a download started from it (the target file
    // could not be made or written) is raised here as RvxError.
    void showOffer(const UpdateOffer &offer) override;
    void openWebPage(const QString &url) override;

private:
    UpdateDownloadContext context_;
    QWidget *parent_;
};
