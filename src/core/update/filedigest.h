#pragma once

#include <QString>

struct UpdateManifest;

// Which digest of the manifest a downloaded file must match.
enum class HashType : quint8 { None, CRC32, MD5, SHA1 };

// The digest of the whole file in upper-case hexadecimal, most significant first: CRC-32 (ISO 3309, as
// zlib computes it) as 8 digits, MD5 as 32, SHA-1 as 40. None gives an empty text. Throws RvxError when
// the file cannot be read.
QString fileDigest(const QString &path, HashType type);

// Whether the file matches the manifest's digest of that type, exactly and case-sensitively. None needs no
// match; a file that cannot be read matches nothing.
bool fileMatchesManifest(const QString &path, HashType type, const UpdateManifest &manifest);
