#pragma once

#include "core/delivery/bookingport.h"

// Stands in for the ride booking and the acknowledgement until they are plugged in: every record is
// accepted, nothing is stored, and as no answer can be named the file waits for the real booking.
class PendingBooking final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString, const KeyForRide &) override { return {true, {}}; }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(QStringView, const QString &) override { return {}; }
    QByteArray bytes(const QString &, const QString &) const override { return {}; }
    QStringList names(const QString &, const QString &) const override { return {}; }
};

// The delivery's way to the booking and the acknowledgement. The booking reads the settings and writes the
// log, so it is made after them and plugged in here before the first tick; until then PendingBooking
// answers.
class BookingSlot final : public BookingPort, public AnswerForm {
public:
    void plugIn(BookingPort &booking, const AnswerForm &answerForm) {
        booking_ = &booking;
        answerForm_ = &answerForm;
        booking_->setClaimCheck(claimCheck_);
        if (groupsRides_)
            booking_->groupRides();
    }

    Booked VerwerkRit(QString record, const KeyForRide &keyForRide) override {
        return booking_->VerwerkRit(std::move(record), keyForRide);
    }
    QStringList newTemporaryKeys(int count) override { return booking_->newTemporaryKeys(count); }
    StoredRide finishStored(QStringView record, const QString &temporaryKey) override {
        return booking_->finishStored(record, temporaryKey);
    }
    void setClaimCheck(ClaimCheck check) override {
        claimCheck_ = check;
        booking_->setClaimCheck(std::move(check));
    }
    void groupRides() override {
        groupsRides_ = true;
        booking_->groupRides();
    }
    void commitRides() override { booking_->commitRides(); }
    QByteArray bytes(const QString &orderId, const QString &code) const override {
        return answerForm_->bytes(orderId, code);
    }
    QStringList names(const QString &orderId, const QString &code) const override {
        return answerForm_->names(orderId, code);
    }

private:
    PendingBooking pending_;
    ClaimCheck claimCheck_;
    bool groupsRides_ = false;
    BookingPort *booking_ = &pending_;
    const AnswerForm *answerForm_ = &pending_;
};
