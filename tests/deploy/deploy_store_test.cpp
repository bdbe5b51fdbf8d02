// Publishing to and installing from the sandbox file server: signatures travel with the files,
// and nothing unsigned or tampered with is ever run.
#include "build_info.h"
#include "publish.h"
#include "report_install.h"
#include "signature.h"
#include "simple_install.h"
#include "upgrade.h"

#include "deploy_test_support.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace deploy_test;

namespace {

constexpr char kIid[] = "com.brevant.tessmark.IReportComponent/1";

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
    ASSERT_TRUE(downloadUpdate(*store, dest, BuildTarget, s, nullptr, error))
        << error.toStdString();
    EXPECT_EQ(read(dest), read(exe));
    EXPECT_TRUE(QFileInfo(dest).isExecutable());

    // The store lists the build under its build time, and the signature beside it.
    store->RequestRefresh();
    for (int i = 0; i < 100 && store->GetVersion(exe + ".sig", BuildTarget) != BuildTime; ++i)
        QThread::msleep(100);
    EXPECT_EQ(store->GetVersion(exe, BuildTarget), QString::fromLatin1(BuildTime));
    EXPECT_EQ(store->GetVersion(exe + ".sig", BuildTarget), QString::fromLatin1(BuildTime));
}

TEST_F(Store, UntrustedDownloadsAreRemovedWithAReason) {
    const QString exe = dir.filePath("build/tessmark-deploy-bad");
    write(exe, "signed content");
    QString error;
    ASSERT_TRUE(uploadSelf(*store, exe, s, nullptr, error)) << error.toStdString();
    const QString dest = dir.filePath("tmp/tessmark-deploy-bad");

    struct Case {
        const char* what;
        std::function<void(AppSettings&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"no public key", [](AppSettings& a) { a.publicKey.clear(); }, "no public key"},
        {"foreign key",
         [&](AppSettings& a) {
             QString e;
             signature::generateKeyPair(dir.filePath("o.pem"), dir.filePath("o.pub"), e);
             a.publicKey = signature::publicKeyOf(dir.filePath("o.pem"), e);
         },
         "does not match"},
        {"tampered content",
         [&](AppSettings&) {
             write(exe, "evil content");
             uploadUnsigned(exe, BuildTarget);
         },
         "does not match"},
        {"no signature stored",
         [&](AppSettings&) { removeFromStore("tessmark-deploy-bad.sig", BuildTarget); },
         "no signature"},
    };
    for (const Case& c : cases) {
        AppSettings a = s;
        c.spoil(a);
        write(dest, "stale file of an earlier run");
        EXPECT_FALSE(downloadUpdate(*store, dest, BuildTarget, a, nullptr, error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QFile::exists(dest)) << c.what;
        EXPECT_FALSE(QFile::exists(dest + ".sig")) << c.what;
    }
}

TEST_F(Store, PublishingNeedsAKeyAndAFile) {
    QString error;
    AppSettings a = s;
    a.privateKeyFile.clear();
    write(dir.filePath("f"), "x");
    EXPECT_FALSE(uploadSelf(*store, dir.filePath("f"), a, nullptr, error));
    EXPECT_TRUE(error.contains("privateKeyFile")) << error.toStdString();
    EXPECT_FALSE(uploadSelf(*store, dir.filePath("missing"), s, nullptr, error));
    EXPECT_EQ(error, "要上传的文件不存在");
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
    write(local + ".sig", QByteArray(64, 'z'));

    QString message;
    ASSERT_TRUE(InstallReportControl(*store, s, nullptr, message)) << message.toStdString();
    EXPECT_FALSE(QFile::exists(local + ".ran")) << "the unverified copy ran";
    EXPECT_EQ(read(local), read(built));

    QPluginLoader loader(installedPlugin());
    EXPECT_EQ(loader.metaData().value("IID").toString(), kIid);
    EXPECT_NE(loader.instance(), nullptr) << loader.errorString().toStdString();
    loader.unload();

    // The verified local copy is reused without the store.
    removeFromStore("tessreport6.8-release.run", "Linux");
    QFile::remove(installedPlugin());
    ASSERT_TRUE(InstallReportControl(*store, s, nullptr, message)) << message.toStdString();
    EXPECT_TRUE(QFile::exists(installedPlugin()));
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
    // Nothing stored: the store's reason (or ours, for the missing signature) is shown alone.
    EXPECT_FALSE(InstallReportControl(*store, s, nullptr, message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(QFile::exists(local));

    // A verified installer that fails, also in its elevated run (no pkexec here).
    writeScript(local, "exit 4\n");
    QString error;
    ASSERT_TRUE(signature::signFile(s.privateKeyFile, local, local + ".sig", error));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(InstallReportControl(*store, s, nullptr, message));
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
