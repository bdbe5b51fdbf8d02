// Detached Ed25519 signatures: what passes and every way a file must be refused.
#include "manifest.h"
#include "signature.h"
#include "verified_download.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

// Tests detached Ed25519 signing and verification, and the check of a downloaded copy against its
// signed manifest. SetUp makes two unrelated key pairs and a build file in a temporary folder. The
// helpers all work inside that folder, and verify always checks "build" against "build.sig". Each
// test signs with key.pem, then spoils one file or key and expects a refusal whose error text
// contains a given phrase.
class Signatures : public ::testing::Test {
protected:
    // Two separate pairs give the tests a well-formed key that still belongs to someone else. The
    // build is 300000 'x' bytes plus "tail", 300004 bytes in all.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(signature::generateKeyPair(path("key.pem"), path("key.pub.pem"), error))
            << error.toStdString();
        ASSERT_TRUE(signature::generateKeyPair(path("other.pem"), path("other.pub.pem"), error));
        write("build", QByteArray(300000, 'x') + "tail");
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // WriteOnly truncates any earlier content. A failing ASSERT here leaves only this helper, not
    // the calling test.
    void write(const char* name, const QByteArray& data) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QString pem(const char* name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The key is passed on unchanged, so the tests can hand in PEM text, text with escaped line
    // breaks, or a file path.
    bool verify(const QString& key, QString& error) const {
        return signature::verifyFile(path("build"), path("build.sig"), key, error);
    }
    void sign(const char* key) const {
        QString error;
        ASSERT_TRUE(signature::signFile(path(key), path("build"), path("build.sig"), error))
            << error.toStdString();
    }

    QTemporaryDir dir;
};

TEST_F(Signatures, KeyFilesHaveSafeModes) {
    // This mask covers every group and other bit: the private key may have none of them, while the
    // public key must be readable by others.
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(path("key.pem")) & groupOrOther);
    EXPECT_TRUE(QFile::permissions(path("key.pub.pem")) & QFileDevice::ReadOther);
    EXPECT_TRUE(pem("key.pub.pem").startsWith("-----BEGIN PUBLIC KEY-----"));
    QString error;
    EXPECT_EQ(signature::publicKeyOf(path("key.pem"), error), pem("key.pub.pem"));
}

TEST_F(Signatures, GoodSignatureVerifies) {
    sign("key.pem");
    // An Ed25519 signature is always 64 bytes, and the file holds only those raw bytes.
    EXPECT_EQ(QFileInfo(path("build.sig")).size(), 64);
    QString error;
    EXPECT_TRUE(verify(pem("key.pub.pem"), error)) << error.toStdString();
    // Settings may hold the key with other surrounding white space.
    EXPECT_TRUE(verify("\n  " + pem("key.pub.pem").trimmed() + "  \n", error));
    // ... or on one line with the line breaks written out, as in an environment variable.
    EXPECT_TRUE(verify(pem("key.pub.pem").trimmed().replace("\n", "\\n"), error));
}

// The setting may name the key's PEM file instead of holding its hand-escaped text.
TEST_F(Signatures, TrustedKeyMayBeThePathOfItsFile) {
    sign("key.pem");
    QString error;
    EXPECT_TRUE(verify(path("key.pub.pem"), error)) << error.toStdString();
    // This file exists and parses but holds the other pair's key. The missing file after it must
    // give an error naming both the setting and the path.
    EXPECT_FALSE(verify(path("other.pub.pem"), error));
    EXPECT_FALSE(verify(path("missing.pub.pem"), error));
    EXPECT_TRUE(error.contains("signing/public_key")) << error.toStdString();
    EXPECT_TRUE(error.contains(path("missing.pub.pem"))) << error.toStdString();
}

TEST_F(Signatures, KeyPairMatchesOnlyItsOwnPublicKey) {
    QString error;
    EXPECT_TRUE(signature::keyPairMatches(path("key.pem"), pem("key.pub.pem"), error))
        << error.toStdString();
    EXPECT_TRUE(signature::keyPairMatches(path("key.pem"), path("key.pub.pem"), error));
    EXPECT_TRUE(
        signature::keyPairMatches(path("key.pem"), pem("key.pub.pem").replace("\n", "\\n"), error));
    EXPECT_FALSE(signature::keyPairMatches(path("key.pem"), pem("other.pub.pem"), error));
    EXPECT_TRUE(error.contains("does not belong")) << error.toStdString();
    // An empty public key never matches.
    EXPECT_FALSE(signature::keyPairMatches(path("key.pem"), QString(), error));
}

// A zero-byte build still gets a signature that verifies.
TEST_F(Signatures, EmptyFileCanBeSigned) {
    write("build", {});
    sign("key.pem");
    QString error;
    EXPECT_TRUE(verify(pem("key.pub.pem"), error)) << error.toStdString();
}

TEST_F(Signatures, RefusedWithAClearReason) {
    sign("key.pem");
    // The good signature is kept so each case can start from it again.
    const QByteArray good = [&] {
        QFile f(path("build.sig"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QString key;
        const char* reason;
    };
    QByteArray flipped = good;
    // Flipping one bit keeps the length at 64, so the check gets as far as the comparison and
    // reports "does not match". The 63-byte truncation is caught earlier, as "damaged".
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    const Case cases[] = {
        {"no key", [] {}, QString(), "no public key"},
        {"not a key", [] {}, QStringLiteral("-----BEGIN PUBLIC KEY-----\nxx\n"), "not a PEM"},
        {"foreign key", [] {}, pem("other.pub.pem"), "does not match"},
        {"missing signature", [&] { QFile::remove(path("build.sig")); }, pem("key.pub.pem"),
         "missing"},
        {"truncated signature", [&] { write("build.sig", good.left(63)); }, pem("key.pub.pem"),
         "damaged"},
        {"corrupt signature", [&] { write("build.sig", flipped); }, pem("key.pub.pem"),
         "does not match"},
        {"changed file", [&] { write("build", "other content"); }, pem("key.pub.pem"),
         "does not match"},
    };
    for (const Case& c : cases) {
        // Both files are restored before every case, so each spoil step changes exactly one thing.
        write("build", QByteArray(300000, 'x') + "tail");
        write("build.sig", good);
        c.spoil();
        QString error;
        EXPECT_FALSE(verify(c.key, error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.what << ": " << error.toStdString();
    }
}

TEST_F(Signatures, SigningNeedsAnEd25519PrivateKey) {
    QString error;
    EXPECT_FALSE(signature::signFile(path("missing.pem"), path("build"), path("build.sig"), error));
    EXPECT_TRUE(error.contains("cannot read")) << error.toStdString();
    EXPECT_FALSE(signature::signFile(path("key.pub.pem"), path("build"), path("build.sig"), error));
    EXPECT_TRUE(error.contains("no PEM private key")) << error.toStdString();
    // A failed signing run must leave no signature file behind.
    EXPECT_FALSE(QFile::exists(path("build.sig")));
}

TEST_F(Signatures, LocalCopyFailingItsCheckIsRemoved) {
    write("build", "the installer");
    ReleaseManifest m;
    QByteArray text;
    QString error;
    // The manifest describes the build for platform "Linux" and version "6.8", and its text is
    // signed with key.pem.
    ASSERT_TRUE(manifest::describe(path("build"), "build", "Linux", "6.8", m, error));
    ASSERT_TRUE(manifest::sign(m, path("key.pem"), text, error)) << error.toStdString();
    AppSettings s;
    s.publicKey = pem("key.pub.pem");
    struct Case {
        const char* what;
        QString key;
        DownloadRule rule;
        const char* reason;
    };
    const Case cases[] = {
        {"another key", pem("other.pub.pem"), {{}, "6.8"}, "不是受信任的密钥签的"},
        {"another version", pem("key.pub.pem"), {{}, "6.9"}, "这个程序需要的是“6.9”"},
        {"not newer", pem("key.pub.pem"), {"6.8", {}}, "不比正在运行的版本"},
    };
    // A failed check deletes both the build and its manifest, so both are written again each
    // round. Each case changes only the key, only the rule's second value, or only its first
    // value.
    for (const Case& c : cases) {
        write("build", "the installer");
        write("build.manifest", text);
        s.publicKey = c.key;
        EXPECT_FALSE(verifyLocalCopy(path("build"), "Linux", s, c.rule, error)) << c.what;
        EXPECT_TRUE(error.contains("已删除")) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << c.what << error.toStdString();
        EXPECT_FALSE(QFile::exists(path("build"))) << c.what;
        EXPECT_FALSE(QFile::exists(path("build.manifest"))) << c.what;
    }
    write("build", "the installer");
    write("build.manifest", text);
    s.publicKey = pem("key.pub.pem");
    // With the trusted key and a rule matching the manifest's version, the same files pass.
    EXPECT_TRUE(verifyLocalCopy(path("build"), "Linux", s, {{}, "6.8"}, error))
        << error.toStdString();
    // A manifest edited by hand no longer verifies.
    QByteArray edited = text;
    // Editing the signed text breaks the manifest's signature. The refusal then reads like the
    // wrong-key case, even though the trusted key is used.
    edited.replace("version=6.8", "version=6.9");
    write("build.manifest", edited);
    EXPECT_FALSE(verifyLocalCopy(path("build"), "Linux", s, {{}, "6.9"}, error));
    EXPECT_TRUE(error.contains("不是受信任的密钥签的")) << error.toStdString();
}

} // namespace
