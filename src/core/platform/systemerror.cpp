/*
 * Turns a system error, given as its number or as the system's own text for it, into the
 * operator's text through one table of Dutch texts. Anything the table lacks falls back to the
 * system text.
 */
#include "core/platform/systemerror.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

struct Cause {
    int error;
    const char16_t *dutch;
};

constexpr Cause causes[] = {
    {ENOENT, u"bestand of map bestaat niet"},
    {EACCES, u"geen toestemming"},
    {EPERM, u"geen toestemming"},
    {EISDIR, u"is een map"},
    {ENOTDIR, u"een deel van het pad is geen map"},
    {ENOSPC, u"de schijf is vol"},
    {EDQUOT, u"de schijfruimte van deze gebruiker is op"},
    {EROFS, u"het bestandssysteem is alleen-lezen"},
    {ETXTBSY, u"het bestand is in gebruik"},
    {EBUSY, u"het bestand is in gebruik"},
};

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString systemErrorText(int error) {
    for (const Cause &cause : causes) {
        if (cause.error == error)
            return QString::fromUtf16(cause.dutch);
    }
    return systemText(error);
}

// Each listed number's strerror text is compared with case ignored, so only a text equal to one of
// those becomes Dutch; EACCES and EPERM share one text.
QString systemErrorText(const QString &text) {
    for (const Cause &cause : causes) {
        if (text.compare(systemText(cause.error), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(cause.dutch);
    }
    return text;
}
