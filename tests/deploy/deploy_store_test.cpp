// Publishing to and installing from the sandbox file server: signatures travel with the files,
// and nothing unsigned or tampered with is ever run.
#include "build_info.h"
#include "manifest.h"
#include "publish.h"
#include "report_engine.h"
#include "report_install.h"
#include "signature.h"
#include "simple_install.h"
#include "upgrade.h"
#include "verified_download.h"

#include "deploy_test_support.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessmark;
using namespace deploy_test;

namespace {

// The running build in these tests: older than anything they publish.
const QString kOlderBuild = QStringLiteral("2000-01-01 00:00:00");

class Store : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        isolateHome(dir);
        s = sandbox::appSettings();
        QString error;
        ASSERT_TRUE(
            signature::generateKeyPair(dir.filePath("key.pem"), dir.filePath("key.pub"), error));
        s.privateKeyFile = dir.filePath("key.pem");
        s.publicKey = signature::publicKeyOf(s.privateKeyFile, error);
        store = std::make_unique<TFileServerManager>(s, 200);
        // The installer runs as whoever runs the tests; a root run must not touch /usr/lib.
        qputenv("TESSMARK_SYSTEM_COMPONENT_DIR", dir.filePath("system").toUtf8());
    }
    void TearDown() override { qunsetenv("TESSMARK_SYSTEM_COMPONENT_DIR"); }

    void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the stored content of a file without a new signature: a tampered store.
    void uploadUnsigned(const QString& path, const QString& target) {
        QString error;
        ASSERT_TRUE(store->Upload(path, target, "x", "t", "", error, nullptr))
            << error.toStdString();
    }
    void removeFromStore(const QString& name, const QString& target) {
        sandbox::Admin admin;
        const QString where = QStringLiteral("fname='%1' AND target_os='%2'").arg(name, target);
        admin.exec("DELETE FROM software_lib.file_data WHERE fid IN (SELECT fid FROM "
                   "software_lib.files WHERE " +
                   where + ")");
        admin.exec("DELETE FROM software_lib.files WHERE " + where);
    }
    // A signed manifest beside a local file, as a download leaves it.
    void signLocal(const QString& file, const QString& target, const QString& version) {
        ReleaseManifest m;
        QByteArray text;
        QString error;
        ASSERT_TRUE(
            manifest::describe(file, QFileInfo(file).fileName(), target, version, m, error));
        ASSERT_TRUE(manifest::sign(m, s.privateKeyFile, text, error)) << error.toStdString();
        write(manifest::manifestPath(file), text);
    }
    // Where the installer puts the plugin when run by this user.
    QString installedPlugin() const {
        return geteuid() == 0
                   ? dir.filePath("system/libtessreport.so")
                   : dir.filePath("home/.local/share/Brevant/Tessmark/components/libtessreport.so");
    }

    QTemporaryDir dir;
    AppSettings s;
    std::unique_ptr<TFileServerManager> store;
};

TEST_F(Store, PublishedBuildDownloadsVerifiedAndExecutable) {
    const QString exe = dir.filePath("build/tessmark-deploy-test");
    write(exe, QByteArray(2 * 1048576 + 17, 'b'));
    std::vector<int> progress;
    QString error;
    ASSERT_TRUE(uploadSelf(
        *store, exe, s, [&](int p) { progress.push_back(p); }, error))
        << error.toStdString();
    EXPECT_EQ(progress.back(), -1);

    const QString dest = dir.filePath("tmp/tessmark-deploy-test");
    ASSERT_TRUE(downloadUpdate(*store, dest, BuildTarget, kOlderBuild, s, nullptr, error))
        << error.toStdString();
    EXPECT_EQ(read(dest), read(exe));
    EXPECT_TRUE(QFileInfo(dest).isExecutable());

    // The store lists the build under its build time, its manifest and signature beside it.
    ASSERT_TRUE(store->RefreshNow(error)) << error.toStdString();
    EXPECT_EQ(store->GetVersion(exe, BuildTarget), QString::fromLatin1(BuildTime));
    EXPECT_EQ(store->GetVersion(exe + ".manifest", BuildTarget), QString::fromLatin1(BuildTime));
    EXPECT_EQ(store->GetVersion(exe + ".sig", BuildTarget), QString::fromLatin1(BuildTime));

    // Installations of earlier builds check a plain signature of the bytes: it is there and
    // verifies, so they can update to this build.
    const QString old = dir.filePath("old-client/tessmark-deploy-test");
    QDir().mkpath(dir.filePath("old-client"));
    ASSERT_TRUE(store->DownloadAll({old, old + ".sig"}, BuildTarget, error, nullptr))
        << error.toStdString();
    EXPECT_TRUE(signature::verifyFile(old, old + ".sig", s.publicKey, error))
        << error.toStdString();
}

// A genuine signed build can only be installed as what it was signed as: its name, target and
// build time, and only when that build time is newer than the running one.
TEST_F(Store, ASignedBuildCannotBePassedOffAsAnother) {
    const QString exe = dir.filePath("build/tessmark-deploy-old");
    write(exe, "a genuine 2020 build");
    const QString running = QStringLiteral("2024-06-01 00:00:00");
    const QString dest = dir.filePath("tmp/tessmark-deploy-old");
    struct Case {
        const char* what;
        QString signedAs;  // version it is published and signed under
        QString tampering; // SQL run as the file server's account afterwards, or empty
        QString fetchName; // the name the client asks for
        QString reason;
    };
    const QString other = QStringLiteral("tessmark-deploy-other");
    const Case cases[] = {
        {"an old build relabelled as a new version", "2020-01-01 00:00:00",
         "UPDATE software_lib.files SET fversion='2099-01-01 00:00:00' WHERE fname LIKE "
         "'tessmark-deploy-old%'",
         "tessmark-deploy-old",
         "签名清单里的版本（构建时间）是“2020-01-01 00:00:00”，文件服务器上登记的却是“2099-01-01 "
         "00:00:00”"},
        {"an old build as it is", "2020-01-01 00:00:00", "", "tessmark-deploy-old",
         "不比正在运行的版本（2024-06-01 00:00:00）新"},
        {"the running build again", "2024-06-01 00:00:00", "", "tessmark-deploy-old",
         "不比正在运行的版本"},
        {"another program's build under this name", "2099-01-01 00:00:00",
         "UPDATE software_lib.files SET fname=REPLACE(fname, 'tessmark-deploy-old', "
         "'tessmark-deploy-other') WHERE fname LIKE 'tessmark-deploy-old%'",
         other, "签名清单里的文件名是“tessmark-deploy-old”"},
        {"a build of another target", "2099-01-01 00:00:00",
         "UPDATE software_lib.files SET target_os='LINUXARM64' WHERE fname LIKE "
         "'tessmark-deploy-old%'",
         "tessmark-deploy-old", "签名清单里的目标系统是“" + QString::fromLatin1(BuildTarget)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& n : {QStringLiteral("tessmark-deploy-old"), other})
            for (const QString& suffix :
                 {QString(), QStringLiteral(".manifest"), QStringLiteral(".sig")})
                for (const char* t : {BuildTarget, "LINUXARM64"})
                    removeFromStore(n + suffix, QString::fromLatin1(t));
        QString error;
        ASSERT_TRUE(
            publishSigned(*store, exe, BuildTarget, c.signedAs, "Tessmark", "", s, nullptr, error))
            << error.toStdString();
        if (!c.tampering.isEmpty())
            sandbox::Admin().exec(c.tampering);
        const QString target = c.tampering.contains("LINUXARM64")
                                   ? QStringLiteral("LINUXARM64")
                                   : QString::fromLatin1(BuildTarget);
        const QString to = dir.filePath("tmp/" + c.fetchName);
        EXPECT_FALSE(downloadUpdate(*store, to, target, running, s, nullptr, error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("未通过签名校验"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(to));
        EXPECT_FALSE(QFile::exists(to + ".manifest"));
    }
    // The same build signed as newer than the running one installs.
    removeFromStore("tessmark-deploy-old", BuildTarget);
    QString error;
    ASSERT_TRUE(publishSigned(*store, exe, BuildTarget, "2024-06-01 00:00:01", "Tessmark", "", s,
                              nullptr, error));
    EXPECT_TRUE(downloadUpdate(*store, dest, BuildTarget, running, s, nullptr, error))
        << error.toStdString();
}

// Every refusal names its real cause; "未通过签名校验" only when a signature was checked.
TEST_F(Store, UntrustedDownloadsAreRemovedWithAReason) {
    const QString exe = dir.filePath("build/tessmark-deploy-bad");
    write(exe, "signed content");
    QString error;
    ASSERT_TRUE(uploadSelf(*store, exe, s, nullptr, error)) << error.toStdString();
    const QString dest = dir.filePath("tmp/tessmark-deploy-bad");

    struct Case {
        const char* what;
        std::function<void(AppSettings&)> spoil;
        QString reason;
        bool signatureChecked;
    };
    const Case cases[] = {
        {"no public key", [](AppSettings& a) { a.publicKey.clear(); },
         QStringLiteral("没有配置受信任的公钥（设置 signing/public_key"), false},
        {"foreign key",
         [&](AppSettings& a) {
             QString e;
             signature::generateKeyPair(dir.filePath("o.pem"), dir.filePath("o.pub"), e);
             a.publicKey = signature::publicKeyOf(dir.filePath("o.pem"), e);
         },
         QStringLiteral("does not match"), true},
        {"tampered content",
         [&](AppSettings&) {
             write(exe, "evil content");
             uploadUnsigned(exe, BuildTarget);
         },
         QStringLiteral("文件内容与签名清单不符"), true},
        {"server unreachable", [](AppSettings& a) { a.fsPort = 1; },
         QStringLiteral("无法连接文件服务器"), false},
        {"no manifest stored",
         [&](AppSettings&) { removeFromStore("tessmark-deploy-bad.manifest", BuildTarget); },
         QStringLiteral("但没有它的签名清单 tessmark-deploy-bad.manifest"), false},
        {"not published at all",
         [&](AppSettings&) { removeFromStore("tessmark-deploy-bad", BuildTarget); },
         QStringLiteral("文件服务器上没有文件 tessmark-deploy-bad（目标系统 LINUX64）"), false},
    };
    for (const Case& c : cases) {
        AppSettings a = s;
        c.spoil(a);
        TFileServerManager spoiled(a, 60000);
        write(dest, "stale file of an earlier run");
        EXPECT_FALSE(downloadUpdate(spoiled, dest, BuildTarget, kOlderBuild, a, nullptr, error))
            << c.what;
        EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(error.contains(QStringLiteral("未通过签名校验")), c.signatureChecked)
            << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QFile::exists(dest)) << c.what;
        EXPECT_FALSE(QFile::exists(dest + ".manifest")) << c.what;
    }
}

TEST_F(Store, PublishingNeedsAKeyPairThatInstallationsTrust) {
    const QString file = dir.filePath("pub/tessmark-deploy-keys");
    write(file, "build");
    QString e;
    ASSERT_TRUE(signature::generateKeyPair(dir.filePath("o.pem"), dir.filePath("o.pub"), e));
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> spoil;
        QString reason;
    };
    const Case cases[] = {
        {"no private key", [](AppSettings& a) { a.privateKeyFile.clear(); },
         QStringLiteral("signing/private_key_file")},
        {"no trusted key to compare with", [](AppSettings& a) { a.publicKey.clear(); },
         QStringLiteral("signing/public_key")},
        {"a private key of another pair",
         [&](AppSettings& a) { a.privateKeyFile = dir.filePath("o.pem"); },
         QStringLiteral("不是一对")},
    };
    for (const Case& c : cases) {
        AppSettings a = s;
        c.spoil(a);
        QString error;
        EXPECT_FALSE(uploadSelf(*store, file, a, nullptr, error)) << c.what;
        EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(sandbox::Admin()
                      .scalar("SELECT COUNT(*) FROM software_lib.files WHERE fname LIKE "
                              "'tessmark-deploy-keys%'")
                      .toInt(),
                  0)
            << c.what << ": something was stored";
    }
    QString error;
    EXPECT_FALSE(uploadSelf(*store, dir.filePath("missing"), s, nullptr, error));
    EXPECT_EQ(error, "要上传的文件不存在");
    // The trusted key may be given as the path of its PEM file.
    AppSettings byPath = s;
    byPath.publicKey = dir.filePath("key.pub");
    EXPECT_TRUE(uploadSelf(*store, file, byPath, nullptr, error)) << error.toStdString();
}

// A publication that fails between the file and its signature leaves the old pair, which
// every installation still accepts.
TEST_F(Store, PublishingFailingBeforeTheSignatureKeepsTheOldPair) {
    const QString exe = dir.filePath("build/tessmark-deploy-pair");
    write(exe, "first build");
    QString error;
    ASSERT_TRUE(uploadSelf(*store, exe, s, nullptr, error)) << error.toStdString();

    sandbox::Admin admin;
    admin.exec("CREATE TRIGGER software_lib.refuse_signature BEFORE UPDATE ON software_lib.files "
               "FOR EACH ROW BEGIN IF NEW.fname LIKE '%.sig' THEN SIGNAL SQLSTATE '45000' "
               "SET MESSAGE_TEXT = 'no signature today'; END IF; END");
    {
        const auto drop =
            qScopeGuard([&] { admin.exec("DROP TRIGGER software_lib.refuse_signature"); });
        write(exe, "second build");
        EXPECT_FALSE(uploadSelf(*store, exe, s, nullptr, error));
        EXPECT_TRUE(error.contains("no signature today")) << error.toStdString();
    }
    const QString dest = dir.filePath("tmp/tessmark-deploy-pair");
    ASSERT_TRUE(downloadUpdate(*store, dest, BuildTarget, kOlderBuild, s, nullptr, error))
        << error.toStdString();
    EXPECT_EQ(read(dest), QByteArray("first build"));
}

// Where updates land: a folder of the user's own, and nothing planted there is written through.
TEST_F(Store, UpdateDownloadNeverWritesThroughAPlantedLink) {
    const QString exe = dir.filePath("build/tessmark-deploy-link");
    write(exe, "the build");
    QString error;
    ASSERT_TRUE(uploadSelf(*store, exe, s, nullptr, error)) << error.toStdString();
    const QString dest = downloadDestination(error, exe);
    ASSERT_FALSE(dest.isEmpty()) << error.toStdString();
    const QString victim = dir.filePath("victim");
    write(victim, "someone's file");
    ASSERT_TRUE(QFile::link(victim, dest + ".part"));
    ASSERT_TRUE(downloadUpdate(*store, dest, BuildTarget, kOlderBuild, s, nullptr, error))
        << error.toStdString();
    EXPECT_EQ(read(victim), QByteArray("someone's file"));
    EXPECT_FALSE(QFileInfo(victim).isExecutable());
    EXPECT_EQ(read(dest), QByteArray("the build"));
    EXPECT_TRUE(QFileInfo(dest).isExecutable());
}

// Two users of one machine, one shared temporary folder: each downloads into a folder of its own;
// what the other left in the shared folder (the names every user used to share) stays untouched.
TEST_F(Store, TwoUsersUpdateIndependently) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user (runuser -u nobody)";
    const QString shared = dir.filePath("shared-tmp");
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString name = QStringLiteral("tessmark-deploy-users");
    QProcess nobody;
    nobody.setProcessChannelMode(QProcess::ForwardedChannels);
    nobody.start("runuser", {"-u", "nobody", "--", "/bin/sh", "-c",
                             QStringLiteral("cd '%1' && echo theirs > %2 && echo theirs > %2.part "
                                            "&& mkdir -m 700 tessmark-update-65534 && echo theirs "
                                            "> tessmark-update-65534/%2")
                                 .arg(shared, name)});
    ASSERT_TRUE(nobody.waitForFinished(30000));
    ASSERT_EQ(nobody.exitCode(), 0) << "runuser -u nobody failed";

    const QString exe = dir.filePath("build/" + name);
    write(exe, "the build");
    QString error;
    ASSERT_TRUE(uploadSelf(*store, exe, s, nullptr, error)) << error.toStdString();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", shared.toUtf8());
    const QString dest = downloadDestination(error, exe);
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(dest, shared + "/tessmark-update-0/" + name);
    ASSERT_TRUE(downloadUpdate(*store, dest, BuildTarget, kOlderBuild, s, nullptr, error))
        << error.toStdString();
    EXPECT_EQ(read(dest), QByteArray("the build"));
    for (const QString& theirs : {name, name + ".part", "tessmark-update-65534/" + name}) {
        EXPECT_EQ(read(shared + "/" + theirs), QByteArray("theirs\n")) << theirs.toStdString();
        EXPECT_EQ(QFileInfo(shared + "/" + theirs).ownerId(), 65534u) << theirs.toStdString();
    }
}

// The installer of each plugin built here goes the whole way: published, downloaded, checked,
// run, and the plugin loads from where it was installed.
class Installer : public Store, public ::testing::WithParamInterface<const char*> {};

TEST_P(Installer, PublishedDownloadedRunAndLoads) {
    const QString built = QString::fromUtf8(GetParam());
    if (!QFile::exists(built))
        GTEST_SKIP() << "not built: " << built.toStdString();
    // Published from next to the program, as the administrator does.
    const QString setup = reportSetupPath(dir.filePath("program/tessmark"));
    QDir().mkpath(dir.filePath("program"));
    ASSERT_TRUE(QFile::copy(built, setup));
    QString error;
    ASSERT_TRUE(uploadReportControl(*store, setup, s, nullptr, error)) << error.toStdString();

    // A local copy that fails its check is never run: it is replaced by the stored one.
    const QString local = reportSetupLocalPath();
    EXPECT_EQ(local, dir.filePath("home/.local/share/Brevant/Tessmark/tessreport6.8-release.run"));
    writeScript(local, "touch \"$0.ran\"\nexit 0\n");
    write(local + ".manifest", QByteArray("tessmark-manifest=1\nsignature=zzzz\n"));

    QString message;
    ASSERT_TRUE(installReportComponent(*store, s, nullptr, message)) << message.toStdString();
    EXPECT_FALSE(QFile::exists(local + ".ran")) << "the unverified copy ran";
    EXPECT_EQ(read(local), read(built));

    QPluginLoader loader(installedPlugin());
    EXPECT_EQ(loader.metaData().value("IID").toString(), TessmarkReportComponent_iid);
    EXPECT_NE(loader.instance(), nullptr) << loader.errorString().toStdString();
    loader.unload();

    // The verified local copy is reused without the store.
    removeFromStore("tessreport6.8-release.run", "Linux");
    QFile::remove(installedPlugin());
    ASSERT_TRUE(installReportComponent(*store, s, nullptr, message)) << message.toStdString();
    EXPECT_TRUE(QFile::exists(installedPlugin()));
}

// The installer is held to the same rule: only the version this program needs, as signed.
TEST_F(Store, AnInstallerOfAnotherVersionIsNotRun) {
    const QString setup = reportSetupPath(dir.filePath("program/tessmark"));
    QDir().mkpath(dir.filePath("program"));
    writeScript(setup, "touch \"$0.ran\"\nexit 0\n");
    QString error;
    ASSERT_TRUE(
        publishSigned(*store, setup, "Linux", "6.7", "报表控件", "安装程序", s, nullptr, error))
        << error.toStdString();
    sandbox::Admin().exec("UPDATE software_lib.files SET fversion='6.8' WHERE fname LIKE "
                          "'tessreport6.8-release.run%' AND target_os='Linux'");
    QString message;
    EXPECT_FALSE(installReportComponent(*store, s, nullptr, message));
    EXPECT_TRUE(message.contains(QStringLiteral("签名清单里的版本（构建时间）是“6.7”")))
        << message.toStdString();
    const QString local = reportSetupLocalPath();
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_FALSE(QFile::exists(local + ".ran"));
    // Stored as signed (6.7): still not the installer of 6.8.
    sandbox::Admin().exec("UPDATE software_lib.files SET fversion='6.7' WHERE fname LIKE "
                          "'tessreport6.8-release.run%' AND target_os='Linux'");
    EXPECT_FALSE(installReportComponent(*store, s, nullptr, message));
    EXPECT_TRUE(message.contains(QStringLiteral("这个程序需要的是“6.8”"))) << message.toStdString();
    removeFromStore("tessreport6.8-release.run", "Linux");
}

INSTANTIATE_TEST_SUITE_P(Plugins, Installer,
                         ::testing::Values(TESSMARK_FAKE_INSTALLER, TESSMARK_REAL_INSTALLER),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "StandIn" : "RealComponent");
                         });

TEST_F(Store, InstallReportControlFailureTexts) {
    const QString local = reportSetupLocalPath();
    QString message;
    removeFromStore("tessreport6.8-release.run", "Linux");
    removeFromStore("tessreport6.8-release.run.sig", "Linux");
    removeFromStore("tessreport6.8-release.run.manifest", "Linux");
    // Nothing stored: the store's own words, not a signature check that never happened.
    EXPECT_FALSE(installReportComponent(*store, s, nullptr, message));
    EXPECT_EQ(message,
              QStringLiteral("文件服务器上没有文件 tessreport6.8-release.run（目标系统 Linux）"));
    EXPECT_FALSE(QFile::exists(local));
    // No trusted key: said before anything is fetched.
    AppSettings noKey = s;
    noKey.publicKey.clear();
    EXPECT_FALSE(installReportComponent(*store, noKey, nullptr, message));
    EXPECT_TRUE(message.contains(QStringLiteral("没有配置受信任的公钥"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("未通过签名校验"))) << message.toStdString();

    // A verified installer that fails, also in its elevated run (no pkexec here).
    writeScript(local, "exit 4\n");
    QString error;
    signLocal(local, "Linux", "6.8");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(installReportComponent(*store, s, nullptr, message));
    qputenv("PATH", oldPath);
    EXPECT_EQ(message, "自动安装控件失败，请手动安装后再运行软件");
}

// The installer on its own: per-user or system folder by who runs it, and a plugin that does
// not load is refused. `id` is faked so both branches run whoever runs the tests.
TEST_F(Store, InstallerChoosesItsFolderAndRefusesABrokenPlugin) {
    struct Case {
        const char* uid;
        const char* installer;
        int exitCode;
        const char* placed; // relative to the test folder; nullptr: nothing placed
    };
    const Case cases[] = {
        {"1000", TESSMARK_FAKE_INSTALLER, 0,
         "home/.local/share/Brevant/Tessmark/components/libtessreport.so"},
        {"0", TESSMARK_FAKE_INSTALLER, 0, "system/libtessreport.so"},
        {"1000", TESSMARK_BROKEN_INSTALLER, 1, nullptr},
    };
    QDir().mkpath(dir.filePath("fakebin"));
    PathPrefix path(dir.filePath("fakebin"));
    for (const Case& c : cases) {
        QDir(dir.filePath("home/.local/share/Brevant")).removeRecursively();
        QDir(dir.filePath("system")).removeRecursively();
        writeScript(dir.filePath("fakebin/id"), QByteArray("echo ") + c.uid + "\n");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromUtf8(c.installer), {});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.uid << ' ' << c.installer;
        const QString components = dir.filePath("home/.local/share/Brevant/Tessmark/components");
        if (c.placed) {
            const QFileInfo placed(dir.filePath(QString::fromUtf8(c.placed)));
            EXPECT_TRUE(placed.isFile()) << c.placed;
            EXPECT_EQ(placed.permissions() & 0x7077,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
        } else {
            EXPECT_FALSE(QFile::exists(components + "/libtessreport.so"));
        }
        // No staging leftovers either way.
        EXPECT_TRUE(QDir(components)
                        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                        .filter(".install")
                        .isEmpty());
    }
}

} // namespace
