#pragma once

#include "core/platform/rvxerror.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A release key's public half in minisign's form: the algorithm "Ed", an 8-byte key id and the 32-byte
// Ed25519 key, written in base64 (the second line of a minisign.pub file).
class ReleaseKey {
public:
    // Empty when the text is no such key.
    static std::optional<ReleaseKey> fromBase64(QByteArrayView text);

    const QByteArray &keyId() const { return keyId_; }
    const QByteArray &publicKey() const { return publicKey_; }

private:
    QByteArray keyId_;
    QByteArray publicKey_;
};

// The key this build trusts, compiled in when it was configured; empty when it was configured without one,
// in which case the program installs no update at all. Nothing read at run time can change it.
std::optional<ReleaseKey> trustedReleaseKey();

// Why a release was turned down: the reason is a Dutch text for the log.
class ReleaseRejected : public RvxError {
public:
    using RvxError::RvxError;
};

// Checks a minisign signature file (prehashed "ED" form) for `file` against `key`: the signature over the
// file's BLAKE2b-512 digest and the global signature over the signature and its trusted comment. Returns
// the trusted comment. Throws ReleaseRejected when the signature file is missing, malformed, made with
// another key, or does not match the file or the comment.
QString verifiedTrustedComment(const QString &file, const QString &signatureFile, const ReleaseKey &key);

// What a signed release says it is: "<program> <version>" in its trusted comment.
struct SignedRelease {
    QString program;
    QString version;
};

// The signature check of a downloaded build: a valid signature by `key` whose trusted comment names this
// program and a version newer than `runningVersion`, and, when `announcedVersion` is given, exactly that
// version, so that an old signed release cannot be passed off as a new one. Throws ReleaseRejected.
SignedRelease verifyRelease(const QString &file, const ReleaseKey &key, const QString &runningVersion,
                            const std::optional<QString> &announcedVersion);

// Where a release's signature is published and kept: beside the file, with ".minisig" added.
QString signatureFileOf(const QString &fileOrUrl);

// The program name that signed releases of this program carry.
QString releaseProgramName();
