/*
 * Drives the minisign command-line tool to make a key pair or sign files for the tests. Any
 * minisign failure stops the test run through qFatal instead of returning an error. The generating
 * constructor reads the public half back from the .pub file it just wrote, so key() matches the
 * secret key that sign() uses.
 */
#include "releasesigner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

void runMinisign(const QStringList &arguments) {
    QProcess minisign;
    minisign.start(QStringLiteral("minisign"), arguments);
    // Success needs all three: finished within 30 s, a normal exit and exit code 0; a timeout, a
    // crash or a nonzero code all end in qFatal with minisign's error output.
    if (!minisign.waitForFinished(30000) || minisign.exitStatus() != QProcess::NormalExit ||
        minisign.exitCode() != 0)
        qFatal("minisign %s failed: %s", qPrintable(arguments.join(u' ')),
               minisign.readAllStandardError().constData());
}

} // namespace

ReleaseSigner::ReleaseSigner(const QString &folder)
    : secretKey_(QDir(folder).filePath(QStringLiteral("minisign.key"))) {
    const QString publicFile = QDir(folder).filePath(QStringLiteral("minisign.pub"));
    // -W makes the key without a password, so later signing runs never wait for input.
    runMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), publicFile,
                 QStringLiteral("-s"), secretKey_});
    QFile file(publicFile);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no public key");
    // The key sits on the last line of the .pub file, after its comment line; trimmed() drops the
    // trailing newline, so constLast() is the key and not an empty string.
    const auto key = ReleaseKey::fromBase64(file.readAll().trimmed().split('\n').constLast());
    if (!key)
        qFatal("unreadable public key");
    key_ = *key;
}

ReleaseSigner::ReleaseSigner(QString secretKeyFile, ReleaseKey key)
    : secretKey_(std::move(secretKeyFile))
    , key_(std::move(key)) {}

void ReleaseSigner::sign(const QString &file, const QString &trustedComment, const QString &signatureFile,
                         bool legacy) const {
    // -x names the output; an empty signatureFile falls back to signatureFileOf(file), the same
    // name releaseSignatureOf reads back.
    QStringList arguments{QStringLiteral("-S"),
                          QStringLiteral("-s"),
                          secretKey_,
                          QStringLiteral("-m"),
                          file,
                          QStringLiteral("-t"),
                          trustedComment,
                          QStringLiteral("-x"),
                          signatureFile.isEmpty() ? signatureFileOf(file) : signatureFile};
    if (legacy)
        arguments.append(QStringLiteral("-l"));
    runMinisign(arguments);
}
