#include "core/update/releasesignature.h"
#include "releasesigner.h"
#include "testfolder.h"

#include <QFile>
#include <QTest>

// Release signatures made by the real minisign tool, checked against the key the program trusts.
class TestReleaseSignature : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void release_data();
    void release();
    void keyText_data();
    void keyText();

private:
    // Holds the signers' key folders for the whole test case; as it is declared before the
    // signers, it is built before them and destroyed after them.
    TestFolder folder_;
    // Empty until initTestCase, because each signer is built with a folder path that is made at
    // run time.
    std::optional<ReleaseSigner> trusted_;
    std::optional<ReleaseSigner> other_;
};

void TestReleaseSignature::initTestCase() {
    trusted_.emplace(folder_.mkdir(QStringLiteral("trusted")));
    other_.emplace(folder_.mkdir(QStringLiteral("other")));
}

void TestReleaseSignature::release_data() {
    QTest::addColumn<bool>("byTrustedKey");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("tampering");
    QTest::addColumn<QString>("announced"); // empty: none announced (the updater's own check)
    QTest::addColumn<QString>("refusal");   // part of the reason; empty: accepted

    const QString good = QStringLiteral("DravelRVX 9.0.0.5");
    QTest::newRow("good") << true << good << ""
                          << "9.0.0.5"
                          << "";
    QTest::newRow("good, nothing announced") << true << good << ""
                                             << ""
                                             << "";
    QTest::newRow("missing") << true << good << "no signature"
                             << "9.0.0.5"
                             << "ontbreekt";
    QTest::newRow("garbage") << true << good << "garbage"
                             << "9.0.0.5"
                             << "minisign";
    QTest::newRow("cut short") << true << good << "cut"
                               << "9.0.0.5"
                               << "minisign";
    QTest::newRow("bad base64") << true << good << "bad base64"
                                << "9.0.0.5"
                                << "onleesbaar";
    // Signed by the second key, while verifyRelease always checks against the trusted one.
    QTest::newRow("other key") << false << good << ""
                               << "9.0.0.5"
                               << "andere sleutel";
    // A valid signature of a different file, placed under the build's signature name.
    QTest::newRow("another file's") << true << good << "another file"
                                    << "9.0.0.5"
                                    << "hoort niet bij";
    QTest::newRow("file changed") << true << good << "file changed"
                                  << "9.0.0.5"
                                  << "hoort niet bij";
    // The version in the signed comment is changed after signing, so the comment no longer matches
    // its signature.
    QTest::newRow("comment changed") << true << good << "comment"
                                     << "9.0.0.5"
                                     << "commentaar";
    // Made with the signer's legacy flag; that form is refused even though the key is trusted.
    QTest::newRow("legacy form") << true << good << "legacy"
                                 << "9.0.0.5"
                                 << "verouderde vorm";
    QTest::newRow("other program") << true << "OtherTool 9.0.0.5"
                                   << ""
                                   << "9.0.0.5"
                                   << "niet van een uitgave";
    QTest::newRow("no version") << true << "DravelRVX"
                                << ""
                                << "9.0.0.5"
                                << "niet van een uitgave";
    QTest::newRow("old release announced as new") << true << "DravelRVX 9.0.0.3"
                                                  << ""
                                                  << "9.0.0.5"
                                                  << "niet de aangekondigde";
    QTest::newRow("old release") << true << "DravelRVX 9.0.0.3"
                                 << ""
                                 << ""
                                 << "niet nieuwer";
    // A version equal to the running one is refused, because it must be strictly newer.
    QTest::newRow("the running version") << true << "DravelRVX 9.0.0.4"
                                         << ""
                                         << "9.0.0.4"
                                         << "niet nieuwer";
}

void TestReleaseSignature::release() {
    QFETCH(bool, byTrustedKey);
    QFETCH(QString, comment);
    QFETCH(QString, tampering);
    QFETCH(QString, announced);
    QFETCH(QString, refusal);
    TestFolder folder;
    // 100000 bytes of x followed by build; the file changed row later rewrites it at the same
    // length with one letter in another case.
    const QString build = folder.write(QStringLiteral("DravelRVX"), QByteArray(100000, 'x') + "build");
    const QString signature = signatureFileOf(build);
    const ReleaseSigner &signer = byTrustedKey ? *trusted_ : *other_;
    if (tampering == u"another file") {
        // The signature of another file is written to the build's own signature path.
        signer.sign(folder.write(QStringLiteral("other"), "another build"), comment, signature);
    } else if (tampering != u"no signature") {
        // No output path is given; the lines below read the signature as DravelRVX.minisig in the
        // same folder.
        signer.sign(build, comment, QString(), tampering == u"legacy");
    }
    QList<QByteArray> lines = folder.read(QStringLiteral("DravelRVX.minisig")).split('\n');
    // Garbage replaces the whole file, cut keeps its first two lines, bad base64 puts a star at
    // offset 10 of the second line, comment changes the version in the third line, and file
    // changed rewrites the build after signing; each comma expression edits a line before the list
    // is joined.
    if (tampering == u"garbage")
        folder.write(QStringLiteral("DravelRVX.minisig"), "not a signature at all");
    else if (tampering == u"cut")
        folder.write(QStringLiteral("DravelRVX.minisig"), lines.mid(0, 2).join('\n'));
    else if (tampering == u"bad base64")
        folder.write(QStringLiteral("DravelRVX.minisig"), (lines[1].insert(10, "*"), lines.join('\n')));
    else if (tampering == u"comment")
        folder.write(QStringLiteral("DravelRVX.minisig"),
                     (lines[2].replace("9.0.0.5", "9.0.0.9"), lines.join('\n')));
    else if (tampering == u"file changed")
        folder.write(QStringLiteral("DravelRVX"), QByteArray(100000, 'x') + "bUild");

    const std::optional<QString> announcement = announced.isEmpty() ? std::nullopt : std::optional(announced);
    try {
        const SignedRelease release =
            verifyRelease(build, trusted_->key(), QStringLiteral("9.0.0.4"), announcement);
        QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("accepted, expected: ") + refusal));
        QCOMPARE(release.program, QStringLiteral("DravelRVX"));
        QCOMPARE(release.version, QStringLiteral("9.0.0.5"));
    } catch (const ReleaseRejected &rejected) {
        // A refusal where acceptance was expected fails with the message, and an expected refusal
        // must contain its fragment.
        QVERIFY2(!refusal.isEmpty(), qPrintable(rejected.message()));
        QVERIFY2(rejected.message().contains(refusal), qPrintable(rejected.message()));
    }
}

void TestReleaseSignature::keyText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    // Only whether each text is accepted is compared; the other rows differ from this one by
    // surrounding blanks, a shortened tail, one character outside base64 and different leading
    // characters.
    QTest::newRow("minisign key") << QByteArray("RWQmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkdeHEF5V")
                                  << true;
    QTest::newRow("with blanks") << QByteArray(" RWQmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkdeHEF5V\n")
                                 << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut short") << QByteArray("RWQmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkdeH") << false;
    QTest::newRow("not base64") << QByteArray("RWQmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkde*EF5V")
                                << false;
    QTest::newRow("other algorithm") << QByteArray("AAAmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkdeHEF5V")
                                     << false;
}

void TestReleaseSignature::keyText() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(ReleaseKey::fromBase64(text).has_value(), valid);
}

QTEST_GUILESS_MAIN(TestReleaseSignature)
#include "test_releasesignature.moc"
