/*
 * Ties the download window to an UpdateDownload. Each report signal of the download drives one
 * label, the progress bar or the cancel button. Every way of cancelling from the window comes back
 * to the download's cancel() through cancelRequested. follow() has to connect before the download
 * runs, or its first reports are lost.
 */
#include "gui/update/updatedownloadbox.h"

#include "core/update/updatedownload.h"
#include "gui/update/updatewindowlook.h"
#include "ui_updatedownloadbox.h"

UpdateDownloadBox::UpdateDownloadBox(QWidget *parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::UpdateDownloadBox>()) {
    ui_->setupUi(this);
    applyUpdateWindowLook(*this);
    // The button only emits cancelRequested; follow() connects that signal to the download.
    connect(ui_->CancelButton, &QPushButton::clicked, this, &UpdateDownloadBox::cancelRequested);
}

UpdateDownloadBox::~UpdateDownloadBox() = default;

void UpdateDownloadBox::follow(UpdateDownload &download) {
    connect(&download, &UpdateDownload::fileNameChanged, ui_->FileLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::statusChanged, ui_->StatusLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::maximumChanged, ui_->ProgressBar1, &QProgressBar::setMaximum);
    // A server that sends more than it announced would push the position past the end, which the bar
    // ignores; it stays full instead.
    connect(&download, &UpdateDownload::positionChanged, ui_->ProgressBar1,
            [bar = ui_->ProgressBar1](int position) { bar->setValue(qMin(position, bar->maximum())); });
    connect(&download, &UpdateDownload::transferTextChanged, ui_->TransferLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::rateChanged, ui_->SpeedLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::elapsedChanged, ui_->ElapsedTimeLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::remainingChanged, ui_->RemainingTimeLabel, &QLabel::setText);
    connect(&download, &UpdateDownload::cancelAllowedChanged, ui_->CancelButton, &QPushButton::setEnabled);
    // This is the only place the window is shown, so a download that fails before any bytes flow
    // never shows it.
    connect(&download, &UpdateDownload::transferStarted, this, &QWidget::show);
    connect(this, &UpdateDownloadBox::cancelRequested, &download, &UpdateDownload::cancel);
}

void UpdateDownloadBox::reject() {
    emit cancelRequested();
}
