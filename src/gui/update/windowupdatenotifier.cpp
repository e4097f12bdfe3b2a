/*
 * Shows an offer modally and, once the window has closed, raises any error its download stored.
 */
#include "gui/update/windowupdatenotifier.h"

#include "gui/update/updatenotifybox.h"
#include "gui/update/webpage.h"

WindowUpdateNotifier::WindowUpdateNotifier(UpdateDownloadContext context, QWidget *parent)
    : context_(std::move(context))
    , parent_(parent) {}

void WindowUpdateNotifier::showOffer(const UpdateOffer &offer) {
    UpdateNotifyBox box(offer, context_, parent_);
    box.exec();
    if (box.failure())
        throw *box.failure();
}

// The leading :: calls the free function; without it this member would call itself.
void WindowUpdateNotifier::openWebPage(const QString &url) {
    ::openWebPage(url);
}
