#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// What the poller hands every order record to: the booking, then the acknowledgement.
class OrderHandler {
public:
    // Called by the booking just before it stores the ride: the temporary key to store it under, which
    // the caller has on record by then, should the program stop before the booking is done. It may throw
    // RecordWaits; any other failure refuses the record.
    using KeyForRide = std::function<QString()>;

    // What became of a ride an interrupted booking may have stored.
    enum class StoredRide {
        NotStored, // book the record as usual
        Found,     // stored; its journal row exists now
        Ambiguous, // several rides carry the key: stored, but no journal row may be attached
    };

    virtual ~OrderHandler() = default;

    // Books one record. Its text is its elements, each followed by CR LF; the poller hands it over as
    // one element that keeps the record's own CR LF line breaks. Sets huidigeOrderId (emptied by the
    // caller) once it starts filling the ride. True: accepted (code "1"); false: refused or failed
    // (code "2"). Without keyForRide the booking draws the key itself. Throws only RecordWaits: from
    // keyForRide, or when the database is busy, locked or out of reach for the moment.
    virtual bool VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                            const KeyForRide &keyForRide) = 0;
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) {
        return VerwerkRit(record, huidigeOrderId, {});
    }

    // Temporary keys that no stored ride carries and that this process has not handed out before, for
    // rides about to be booked. Throws RvxError when the database cannot be asked.
    virtual QStringList newTemporaryKeys(int count) = 0;

    // Looks for the ride an interrupted booking of this record stored under temporaryKey, with the look-up
    // the booking itself uses, and writes its journal row when it is missing. Sets huidigeOrderId as the
    // booking would have. Throws RvxError when the database cannot be asked.
    virtual StoredRide finishStored(const QStringList &record, const QString &temporaryKey,
                                    QString &huidigeOrderId) = 0;

    // The acknowledgement's bytes for the code ("1" or "2").
    virtual QByteArray acknowledgement(const QString &orderId, const QString &code) = 0;
    // Every file name the acknowledgement may take, the one for this moment first. Throws RvxError when
    // no such name can be made.
    virtual QStringList acknowledgementNames(const QString &orderId, const QString &code) = 0;
};

// A record that cannot go on now, but must not be answered yet: it waits in its claimed file and is taken
// up again at the next scan.
class RecordWaits : public std::exception {
public:
    explicit RecordWaits(QString message)
        : message_(std::move(message)) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return "record waits"; }

private:
    QString message_;
};
