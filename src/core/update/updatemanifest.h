#pragma once

#include <QString>

// What the update server announces for this program; every value is empty when the manifest lacks it.
struct UpdateManifest {
    QString version;
    QString downloadFileUrl;
    QString readmeFileUrl;
    QString updatePageUrl;
    QString crc32Hash;
    QString md5Hash;
    QString sha1Hash;
};

// Reads the program's section of a manifest text.
UpdateManifest readUpdateManifest(QStringView text, QStringView section);
