/*
 * Verifies downloaded builds against a minisign signature with libsodium. readSignatureFile checks
 * the four-line layout and the decoded sizes, and blake2bOfFile hashes the file.
 * verifiedTrustedComment then checks, in order, the algorithm tag, the key id, the Ed25519
 * signature over that hash, and the global signature over the signature plus the trusted comment.
 * verifyRelease reads "<program> <version>" from the verified comment and checks the name, the
 * announced version and that the version is newer. Every refusal is a ReleaseRejected thrown
 * through reject.
 */
#include "core/update/releasesignature.h"

#include "core/update/logtext.h"
#include "core/update/versionrule.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace {

// Bytes of key id that sit between the two-byte algorithm tag and the key or signature in
// minisign's binary forms.
constexpr qsizetype keyIdBytes = 8;
// A signature file is four short lines; anything much larger is not one.
constexpr qint64 signatureFileLimit = 4096;

// Passes the Dutch text through unchanged as UTF-8; it translates nothing.
QString tr(const char *text) {
    return QString::fromUtf8(text);
}

[[noreturn]] void reject(const QString &reason) {
    throw ReleaseRejected(reason);
}

// Strict base64: a text with anything else in it is refused rather than half read.
std::optional<QByteArray> decodeBase64(QByteArrayView text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool initialiseSodium() {
    // The function-local static runs sodium_init once; later calls reuse its outcome, a failure
    // included.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct SignatureLines {
    QByteArray signature; // algorithm, key id, Ed25519 signature
    QByteArray trustedComment;
    QByteArray globalSignature;
};

SignatureLines readSignatureFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        reject(tr("de handtekening (%1) ontbreekt").arg(QFileInfo(path).fileName()));
    // The size limit is checked before readAll, so an oversized file is refused without being
    // loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > signatureFileLimit)
        reject(tr("de handtekening (%1) kan niet worden gelezen").arg(QFileInfo(path).fileName()));
    // Trimming each line also drops the carriage return of CRLF files and any blanks around the
    // base64.
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    static const QByteArray untrusted = "untrusted comment:";
    static const QByteArray trusted = "trusted comment: ";
    // Lines after the fourth and the text of the untrusted comment are ignored. Only the trusted
    // comment line must carry its exact prefix, trailing blank included.
    if (lines.size() < 4 || !lines[0].startsWith(untrusted) || !lines[2].startsWith(trusted))
        reject(tr("de handtekening heeft niet de vorm van een minisign-handtekening"));
    const auto signature = decodeBase64(lines[1]);
    const auto global = decodeBase64(lines[3]);
    // The signature line must decode to 74 bytes: 2 for the algorithm, 8 for the key id and 64 for
    // the Ed25519 signature. The global signature is the bare 64.
    if (!signature || !global || signature->size() != 2 + keyIdBytes + crypto_sign_BYTES ||
        global->size() != crypto_sign_BYTES)
        reject(tr("de handtekening is onleesbaar"));
    // The trusted comment is kept as raw bytes without its prefix, because the global signature
    // covers exactly these bytes.
    return {*signature, lines[2].mid(trusted.size()), *global};
}

QByteArray blake2bOfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        reject(tr("het bestand %1 kan niet worden gelezen").arg(QFileInfo(path).fileName()));
    crypto_generichash_state state;
    // Unkeyed BLAKE2b with the largest output, 64 bytes, which is the digest that the prehashed
    // signature form signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        // An empty read before the end is a read error, not the end of the file.
        if (block.isEmpty())
            reject(tr("het bestand %1 kan niet worden gelezen").arg(QFileInfo(path).fileName()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(block.constData()),
                                  quint64(block.size()));
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()));
    return digest;
}

bool signatureHolds(QByteArrayView signature, QByteArrayView message, const ReleaseKey &key) {
    // libsodium returns 0 only when the signature matches. Both callers pass 64-byte signatures,
    // ensured by the size checks in readSignatureFile.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.data()),
               reinterpret_cast<const unsigned char *>(message.data()), quint64(message.size()),
               reinterpret_cast<const unsigned char *>(key.publicKey().constData())) == 0;
}

} // namespace

std::optional<ReleaseKey> ReleaseKey::fromBase64(QByteArrayView text) {
    const auto bytes = decodeBase64(text.trimmed());
    // A public key must decode to 42 bytes: "Ed", the 8-byte key id and the 32-byte key.
    if (!bytes || bytes->size() != 2 + keyIdBytes + crypto_sign_PUBLICKEYBYTES || !bytes->startsWith("Ed"))
        return std::nullopt;
    ReleaseKey key;
    key.keyId_ = bytes->mid(2, keyIdBytes);
    key.publicKey_ = bytes->mid(2 + keyIdBytes);
    return key;
}

QString verifiedTrustedComment(const QString &file, const QString &signatureFile, const ReleaseKey &key) {
    if (!initialiseSodium())
        reject(tr("de bibliotheek voor handtekeningen kan niet starten"));
    const SignatureLines lines = readSignatureFile(signatureFile);
    // The 74-byte check in readSignatureFile means these two bytes always exist. Only "ED", the
    // prehashed form, is accepted, so the older "Ed" form is refused here.
    const QByteArray algorithm = lines.signature.first(2);
    if (algorithm != "ED")
        reject(tr("de handtekening heeft een onbekende of verouderde vorm (%1)")
                   .arg(QString::fromLatin1(algorithm.toHex())));
    // Key ids are compared as raw bytes and shown in the message as upper-case hex.
    if (lines.signature.mid(2, keyIdBytes) != key.keyId())
        reject(tr("de handtekening is gemaakt met een andere sleutel (%1) dan de vertrouwde (%2)")
                   .arg(QString::fromLatin1(lines.signature.mid(2, keyIdBytes).toHex().toUpper()),
                        QString::fromLatin1(key.keyId().toHex().toUpper())));
    const QByteArray signature = lines.signature.mid(2 + keyIdBytes);
    if (!signatureHolds(signature, blake2bOfFile(file), key))
        reject(tr("de handtekening hoort niet bij dit bestand"));
    // The global signature covers the 64 signature bytes followed by the trusted comment. A
    // comment edited after signing therefore fails here even when the file check passed.
    if (!signatureHolds(lines.globalSignature, QByteArray(signature + lines.trustedComment), key))
        reject(tr("het ondertekende commentaar van de handtekening is gewijzigd"));
    return QString::fromUtf8(lines.trustedComment);
}

SignedRelease verifyRelease(const QString &file, const ReleaseKey &key, const QString &runningVersion,
                            const std::optional<QString> &announcedVersion) {
    const QString comment = verifiedTrustedComment(file, signatureFileOf(file), key);
    // The comment is split on single spaces: "<program> 2.1.0" gives two words, while a doubled
    // space adds an empty word and is refused.
    const QStringList words = comment.split(u' ');
    if (words.size() != 2 || words[0] != releaseProgramName())
        reject(tr("de handtekening is niet van een uitgave van %1 (\"%2\")")
                   .arg(releaseProgramName(), logSafeText(comment)));
    const SignedRelease release{words[0], words[1]};
    // The comparison is exact text, so an announced "2.1" and a signed "2.1.0" are refused.
    if (announcedVersion && release.version != *announcedVersion)
        reject(tr("de ondertekende versie %1 is niet de aangekondigde versie %2")
                   .arg(logSafeText(release.version), logSafeText(*announcedVersion)));
    // Checked last, only for a comment already shown to be signed and to match the announcement.
    if (!isNewerVersion(runningVersion, release.version))
        reject(tr("de ondertekende versie %1 is niet nieuwer dan de draaiende versie %2")
                   .arg(logSafeText(release.version), runningVersion));
    return release;
}

QString signatureFileOf(const QString &fileOrUrl) {
    // Plain concatenation serves both a URL and a local path; a URL with a query gets the suffix
    // after the query.
    return fileOrUrl + QStringLiteral(".minisig");
}

QString releaseProgramName() {
    return QStringLiteral("DravelRVX");
}
