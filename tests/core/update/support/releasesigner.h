#pragma once

#include "core/update/releasesignature.h"

#include <QString>

// A minisign key pair for tests, made with Debian's minisign in a folder (no password), that signs files
// as a release is signed.
class ReleaseSigner {
public:
    // A new key pair in `folder`.
    explicit ReleaseSigner(const QString &folder);
    // The pair of an existing secret key and its public half.
    ReleaseSigner(QString secretKeyFile, ReleaseKey key);

    ReleaseKey key() const { return key_; }

    // Writes `file`.minisig with the trusted comment, or `signatureFile` when given. Legacy: the older
    // form that signs the file itself rather than its digest.
    void sign(const QString &file, const QString &trustedComment, const QString &signatureFile = {},
              bool legacy = false) const;

private:
    QString secretKey_;
    ReleaseKey key_;
};
