/*
 * Computes the digest of a downloaded file and compares it with the manifest. fileDigest opens the
 * file once and passes it either to zlib's CRC-32 in 64 KiB blocks or to QCryptographicHash. It
 * then checks the file's error state, because a failed read only ends the data early.
 * fileMatchesManifest takes the manifest field that belongs to the type and treats an unreadable
 * file as a mismatch.
 */
#include "core/update/filedigest.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"
#include "core/update/updatemanifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <zlib.h>

namespace {

constexpr qint64 blockSize = 64 * 1024;

RvxError readError(const QFile &file) {
    return RvxError(QStringLiteral("Kan bestand %1 niet lezen: %2")
                        .arg(QDir::toNativeSeparators(file.fileName()), systemErrorText(file.errorString())));
}

QString crc32OfFile(QFile &file) {
    // crc32 with a null buffer returns the starting value. Feeding the blocks in order then gives
    // the same result as one call over the whole file.
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray block;
    while (!(block = file.read(blockSize)).isEmpty())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
    // Padded to eight digits, so a CRC of 0x1A2B reads "00001A2B".
    return QStringLiteral("%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0')).toUpper();
}

QString hashOfFile(QFile &file, QCryptographicHash::Algorithm algorithm) {
    QCryptographicHash hash(algorithm);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace

QString fileDigest(const QString &path, HashType type) {
    if (type == HashType::None)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw readError(file);
    QString digest;
    switch (type) {
    case HashType::CRC32:
        digest = crc32OfFile(file);
        break;
    case HashType::MD5:
        digest = hashOfFile(file, QCryptographicHash::Md5);
        break;
    case HashType::SHA1:
        digest = hashOfFile(file, QCryptographicHash::Sha1);
        break;
    case HashType::None:
        break;
    }
    // A read failure inside either loop only looks like the end of the file. Checking here keeps a
    // digest of part of the file from being returned.
    if (file.error() != QFileDevice::NoError)
        throw readError(file);
    return digest;
}

bool fileMatchesManifest(const QString &path, HashType type, const UpdateManifest &manifest) {
    QString expected;
    switch (type) {
    case HashType::None:
        return true;
    case HashType::CRC32:
        expected = manifest.crc32Hash;
        break;
    case HashType::MD5:
        expected = manifest.md5Hash;
        break;
    case HashType::SHA1:
        expected = manifest.sha1Hash;
        break;
    }
    try {
        // The comparison is case-sensitive, so a manifest digest in lower case never matches the
        // upper-case result.
        return fileDigest(path, type) == expected;
    } catch (const RvxError &) {
        return false;
    }
}
