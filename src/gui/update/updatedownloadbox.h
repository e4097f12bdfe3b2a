#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class UpdateDownloadBox;
}
class UpdateDownload;

// The window that shows a download of a new build: file, status, rate, times, bytes and progress, and
// the button that cancels it.
class UpdateDownloadBox : public QDialog {
    Q_OBJECT

public:
    explicit UpdateDownloadBox(QWidget *parent = nullptr);
    ~UpdateDownloadBox() override;

    // Shows what the download reports, shows the window once the bytes flow, and passes the operator's
    // cancel on.
    void follow(UpdateDownload &download);

    // Escape and the title bar's close button ask to cancel, like the cancel button; the window itself
    // stays until the download has ended.
    void reject() override;

signals:
    void cancelRequested();

private:
    std::unique_ptr<Ui::UpdateDownloadBox> ui_;
};
