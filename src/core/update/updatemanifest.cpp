/*
 * Reads each of the seven manifest keys from the given section through profileString, so every
 * lookup rescans the whole text and a missing key stays empty.
 */
#include "core/update/updatemanifest.h"

#include "core/update/profilereader.h"

UpdateManifest readUpdateManifest(QStringView text, QStringView section) {
    const auto value = [&](QStringView key) {
        return profileString(text, section, key);
    };
    return UpdateManifest{value(u"Version"),       value(u"DownloadFileURL"), value(u"ReadmeFileURL"),
                          value(u"UpdatePageURL"), value(u"CRC32Hash"),       value(u"MD5Hash"),
                          value(u"SHA1Hash")};
}
