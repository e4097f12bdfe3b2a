/*
 * Shows one update offer and, on request, runs its download modally inside the click handler.
 * downloadAndInstall() blocks until run() returns, keeps any error in failure_ for the caller to
 * read after exec(), and then closes the window as rejected.
 */
#include "gui/update/updatenotifybox.h"

#include "gui/update/updatedownloadbox.h"
#include "gui/update/updatewindowlook.h"
#include "gui/update/webpage.h"
#include "ui_updatenotifybox.h"

UpdateNotifyBox::UpdateNotifyBox(UpdateOffer offer, UpdateDownloadContext context, QWidget *parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::UpdateNotifyBox>())
    , offer_(std::move(offer))
    , context_(std::move(context)) {
    ui_->setupUi(this);
    applyUpdateWindowLook(*this);
    ui_->ReadmeMemo->setPlainText(offer_.releaseNotes);
    // An offer that cannot be downloaded keeps this button off; the page button and OK still work.
    ui_->DownloadButton->setEnabled(offer_.canDownload());
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->OpenWebPageButton, &QPushButton::clicked, this, &UpdateNotifyBox::openPage);
    connect(ui_->DownloadButton, &QPushButton::clicked, this, &UpdateNotifyBox::downloadAndInstall);
}

UpdateNotifyBox::~UpdateNotifyBox() = default;

void UpdateNotifyBox::reject() {
    if (!downloading_)
        QDialog::reject();
}

void UpdateNotifyBox::openPage() {
    openWebPage(offer_.manifest.updatePageUrl);
}

void UpdateNotifyBox::downloadAndInstall() {
    // One download at a time: the window stays on the screen behind the download window, but nothing in
    // it can start a second one or close it meanwhile.
    downloading_ = true;
    disableButtons();
    try {
        UpdateDownloadBox box(this);
        UpdateDownload download(offer_, context_);
        box.follow(download);
        download.run();
    } catch (const std::exception &error) {
        // Any std::exception is kept, not only an RvxError, as an RvxError that carries its
        // message.
        failure_ = RvxError(messageOf(error));
    }
    downloading_ = false;
    // The window closes as rejected whether the download succeeded, was cancelled or failed.
    done(QDialog::Rejected);
}

void UpdateNotifyBox::disableButtons() {
    ui_->DownloadButton->setEnabled(false);
    ui_->OpenWebPageButton->setEnabled(false);
    ui_->OKButton->setEnabled(false);
}
