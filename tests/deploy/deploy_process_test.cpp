// Starting programs, waiting for installers, the upgrade mode and the desktop shortcut, each
// against small helper programs that record how they were run.
#include "build_info.h"
#include "report_install.h"
#include "simple_install.h"
#include "upgrade.h"

#include "deploy_test_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessmark;
using namespace deploy_test;

namespace {

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        isolateHome(dir);
        record = dir.filePath("record");
        qputenv("TESSMARK_TEST_RECORD", record.toUtf8());
        qunsetenv("TESSMARK_TEST_EXIT");
        QDir().mkpath(dir.filePath("bin"));
    }
    void TearDown() override {
        qunsetenv("TESSMARK_TEST_RECORD");
        qunsetenv("TESSMARK_TEST_EXIT");
        qunsetenv("TESSMARK_TEST_PROBE");
    }
    QString copyOf(const char* helper, const QString& as) {
        QDir().mkpath(QFileInfo(as).absolutePath());
        EXPECT_TRUE(QFile::copy(binary(helper), as)) << as.toStdString();
        return as;
    }
    // A pkexec that records its run and then runs the program with exit code elevatedExit,
    // or refuses (126) without running anything.
    void fakePkexec(const QByteArray& elevatedExit, bool refuse = false) {
        writeScript(dir.filePath("bin/pkexec"),
                    "echo pkexec \"$@\" >> \"$TESSMARK_TEST_RECORD.pkexec\"\n" +
                        (refuse ? QByteArray("exit 126\n")
                                : "TESSMARK_TEST_EXIT=" + elevatedExit + " exec \"$@\"\n"));
    }
    QStringList pkexecRuns() const {
        QFile f(record + ".pkexec");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString record;
};

TEST_F(Processes, StartProgramPassesEachElementAsOneArgument) {
    const QString helper = copyOf("deploy_record_args", dir.filePath("bin/with space/helper"));
    qputenv("TESSMARK_TEST_PROBE", "copied environment");
    const QStringList params{"--admin", "two words", "", "quote\"d", "$HOME", "中文"};
    ASSERT_TRUE(StartProgram(helper, params));
    const auto runs = waitForRuns(record, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, params);
    EXPECT_EQ(runs[0].probe, "copied environment");
    EXPECT_EQ(QFileInfo(runs[0].cwd).canonicalFilePath(), QDir::current().canonicalPath());
}

TEST_F(Processes, StartedProgramInheritsNoOpenFiles) {
    // The database client opens its sockets without close-on-exec; a file opened the same way
    // stands in for them: the restarted program must not keep the old server sessions alive.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    const QString out = dir.filePath("inherited");
    ASSERT_TRUE(StartProgram(
        "/bin/sh",
        {"-c",
         QStringLiteral("[ -e /proc/$$/fd/%1 ] && r=open || r=closed; echo $r > \"$0.tmp\"; "
                        "mv \"$0.tmp\" \"$0\"")
             .arg(fd),
         out}));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(out) && waited.elapsed() < 15000)
        QThread::msleep(20);
    ::close(fd);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
    EXPECT_EQ(f.readAll().trimmed(), "closed");
}

TEST_F(Processes, StartProgramReportsAFailedStart) {
    EXPECT_FALSE(StartProgram(dir.filePath("no such program"), {}));
}

TEST_F(Processes, RunAndWaitOnceWhenTheFirstRunSucceeds) {
    PathPrefix path(dir.filePath("bin"));
    fakePkexec("0");
    const QString helper = copyOf("deploy_record_args", dir.filePath("setup.run"));
    EXPECT_TRUE(RunAndWait(helper, "--quiet \"a b\""));
    const auto runs = readRuns(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (QStringList{"--quiet", "a b"}));
    EXPECT_TRUE(pkexecRuns().isEmpty());
}

struct ElevationCase {
    const char* what;
    const char* elevatedExit; // nullptr: no pkexec in PATH
    bool refuse;
    bool result;
    size_t runs; // runs of the installer itself
};

TEST_F(Processes, RunAndWaitRetriesExactlyOnceThroughPkexec) {
    const ElevationCase cases[] = {
        {"elevated run succeeds", "0", false, true, 2},
        {"elevated run fails too", "3", false, false, 2},
        {"elevation refused", "0", true, false, 1},
        {"no pkexec", nullptr, false, false, 1},
    };
    const QString helper = copyOf("deploy_record_args", dir.filePath("setup.run"));
    for (const ElevationCase& c : cases) {
        QFile::remove(record);
        QFile::remove(record + ".pkexec");
        QFile::remove(dir.filePath("bin/pkexec"));
        if (c.elevatedExit)
            fakePkexec(c.elevatedExit, c.refuse);
        // Without a pkexec of ours, PATH must hold none at all.
        PathPrefix path(dir.filePath("bin"));
        const QByteArray oldPath = qgetenv("PATH");
        if (!c.elevatedExit)
            qputenv("PATH", dir.filePath("bin").toUtf8());
        qputenv("TESSMARK_TEST_EXIT", "5");
        EXPECT_EQ(RunAndWait(helper, {}), c.result) << c.what;
        qputenv("PATH", oldPath);
        EXPECT_EQ(readRuns(record).size(), c.runs) << c.what;
        const QStringList elevated = pkexecRuns();
        EXPECT_EQ(elevated.size(), c.elevatedExit ? 1 : 0) << c.what;
        if (!elevated.isEmpty()) {
            EXPECT_EQ(elevated[0], "pkexec " + helper) << c.what; // absolute path for pkexec
        }
    }
}

TEST_F(Processes, RunAndWaitGivesNoInputAndNoTerminal) {
    // Exit 0 only when stdin is at its end at once and no terminal can be opened to ask on.
    const QString setup = dir.filePath("asks.run");
    writeScript(setup, "if read answer; then exit 9; fi\n"
                       "if (exec </dev/tty) 2>/dev/null; then exit 8; fi\n"
                       "exit 0\n");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/usr/bin:/bin"); // and no pkexec of ours to hide a failure
    EXPECT_TRUE(RunAndWait(setup, {}));
    qputenv("PATH", oldPath);
}

TEST_F(Processes, RunAndWaitFailedStartIsNotElevated) {
    PathPrefix path(dir.filePath("bin"));
    fakePkexec("0");
    EXPECT_FALSE(RunAndWait(dir.filePath("missing.run"), {}));
    QFile plain(dir.filePath("not-executable.run"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\nexit 0\n");
    plain.close();
    EXPECT_FALSE(RunAndWait(plain.fileName(), {}));
    EXPECT_TRUE(pkexecRuns().isEmpty());
}

// The whole hand-over: the downloaded build, started with -u, replaces the old file and starts
// it again with the old parameters.
TEST_F(Processes, UpgradeReplacesTheOldFileAndRestartsIt) {
    const QString oldPath = dir.filePath("install dir/tessmark");
    QDir().mkpath(QFileInfo(oldPath).absolutePath());
    writeScript(oldPath, "echo old build\n");
    const QString fresh = copyOf("deploy_upgrade_standin", dir.filePath("tmp/tessmark"));
    const QDateTime built = QDateTime::fromString("2021-03-04T05:06:07Z", Qt::ISODate);
    {
        QFile f(fresh);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(built, QFileDevice::FileModificationTime));
    }
    QFile freshFile(fresh);
    ASSERT_TRUE(freshFile.open(QIODevice::ReadOnly));
    const QByteArray freshBytes = freshFile.readAll();
    freshFile.close();
    const QStringList oldParams{"--admin", "two words", ""};
    QProcess upgrade;
    upgrade.setProcessChannelMode(QProcess::ForwardedChannels);
    upgrade.start(fresh, QStringList{"-u", oldPath} + oldParams);
    ASSERT_TRUE(upgrade.waitForFinished(30000));
    EXPECT_EQ(upgrade.exitCode(), 0);

    const auto runs = waitForRuns(record, 1);
    ASSERT_EQ(runs.size(), 1u) << "the replaced program did not start";
    EXPECT_EQ(runs[0].args, oldParams);

    QFile a(oldPath);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == freshBytes);
    const QFileInfo copy(oldPath);
    EXPECT_TRUE(copy.isExecutable());
    EXPECT_EQ(copy.lastModified().toUTC(), built);
    // The downloaded build and its manifest are gone once the copy runs; the restarted program
    // finds the notice of what it was upgraded to, once.
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(takeUpgradeMarker(dir.filePath("elsewhere/tessmark")), QString());
    EXPECT_EQ(takeUpgradeMarker(oldPath), QString::fromLatin1(BuildTime));
    EXPECT_EQ(takeUpgradeMarker(oldPath), QString());
}

struct UpgradeFailureCase {
    const char* what;
    std::function<QStringList(const QString&)> args; // from the test folder
    UpgradeResult result;
    const char* text;
};

TEST_F(Processes, UpgradeFailuresShowTheirTextAndStartNothing) {
    const QString helper = copyOf("deploy_record_args", dir.filePath("new/tessmark"));
    const UpgradeFailureCase cases[] = {
        {"old file cannot be deleted",
         [&](const QString& d) {
             // A folder with content: no delete removes it, whoever runs the test.
             QDir().mkpath(d + "/busy/tessmark/inside");
             return QStringList{helper, "-u", d + "/busy/tessmark", "--admin"};
         },
         UpgradeResult::OldFileKept, "无法删除旧程序文件，升级失败"},
        {"copy fails",
         [&](const QString& d) {
             return QStringList{helper, "-u", d + "/no such folder/tessmark", "--admin"};
         },
         UpgradeResult::CopyFailed, "无法复制新程序文件，升级失败"},
        {"downloaded file vanished",
         [&](const QString& d) {
             writeScript(d + "/old-tessmark", "exit 0\n");
             return QStringList{d + "/gone/tessmark", "-u", d + "/old-tessmark", "--admin"};
         },
         UpgradeResult::CopyFailed, "无法复制新程序文件，升级失败"},
        {"replaced copy cannot start",
         [&](const QString& d) {
             QFile plain(d + "/plain");
             EXPECT_TRUE(plain.open(QIODevice::WriteOnly)); // no executable bit
             return QStringList{d + "/plain", "-u", d + "/replaced", "--admin"};
         },
         UpgradeResult::StartFailed, "无法启动新程序，请手动启动"},
    };
    for (const UpgradeFailureCase& c : cases) {
        TfmSplash splash;
        splash.show();
        const QStringList args = c.args(dir.path());
        const UpgradeResult r = performUpgrade(args, splash, {10, 3, 10});
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(splash.lbPrompt->text(), QString::fromUtf8(c.text)) << c.what;
        // The upgrade mode starts only the program at the old path: after a failure nothing
        // that could run is there (the start that failed was of a file that cannot run).
        const QFileInfo old(args[2]);
        EXPECT_FALSE(old.isFile() && old.isExecutable()) << c.what;
    }
}

// An installation this user cannot replace (the Debian package's /usr/bin, a read-only folder,
// another user's file in a shared folder) is not offered an update it would fail to install.
TEST_F(Processes, SelfUpdateOnlyWhereTheUserCanReplaceTheProgram) {
    const QString dpkg = dir.filePath("dpkg-info");
    QDir().mkpath(dpkg);
    const auto install = [&](const QString& folder, const char* sh) {
        QDir().mkpath(dir.filePath(folder));
        const QString exe = dir.filePath(folder + "/tessmark");
        writeScript(exe, "exit 0\n");
        QProcess p;
        p.start("/bin/sh", {"-c", QString::fromUtf8(sh).arg(dir.filePath(folder), exe)});
        EXPECT_TRUE(p.waitForFinished());
        return exe;
    };
    // Listed by dpkg as a file of the package: the package manager updates it, even for root.
    const QString packaged = install("usr/bin", "true");
    {
        QFile list(dpkg + "/tessmark.list");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("/.\n/usr\n" + QFileInfo(packaged).canonicalFilePath().toUtf8() + "\n");
    }
    SelfUpdateCheck check = checkSelfUpdate(packaged, dpkg);
    EXPECT_FALSE(check.possible);
    EXPECT_TRUE(check.reason.contains(QStringLiteral("软件包"))) << check.reason.toStdString();
    EXPECT_TRUE(updatedBySystemText(check.reason).contains(QStringLiteral("软件包管理器")));
    EXPECT_TRUE(checkSelfUpdate(install("copied", "true"), dpkg).possible);

    if (::geteuid() != 0) {
        std::cout << "skipped the other-user cases: they need root (runuser -u nobody)\n";
        return;
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    struct Case {
        const char* what;
        const char* prepare; // %1 the folder, %2 the program file
        const char* answer;
    };
    const Case cases[] = {
        {"root-owned folder", "chmod 755 %1", "refused: 这个用户不能修改文件夹"},
        {"another user's file in a shared folder", "chmod 1777 %1", "refused: "},
        {"a folder of the user's own", "chown nobody %1", "possible"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString exe = install(QStringLiteral("as-nobody-%1").arg(n++), c.prepare);
        QProcess probe;
        probe.start("runuser",
                    {"-u", "nobody", "--", binary("deploy_self_update_probe"), exe, dpkg});
        ASSERT_TRUE(probe.waitForFinished(30000)) << c.what;
        const QString answer = QString::fromUtf8(probe.readAllStandardOutput());
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answer)))
            << c.what << ": " << answer.toStdString() << probe.readAllStandardError().data();
    }
}

TEST_F(Processes, UpgradeWaitsForTheOldFileToGo) {
    // The old file is still there at the start; it goes at the first try after a pause.
    const QString helper = copyOf("deploy_record_args", dir.filePath("new/tessmark"));
    QDir().mkpath(dir.filePath("old"));
    writeScript(dir.filePath("old/tessmark"), "exit 0\n");
    TfmSplash splash;
    EXPECT_EQ(
        performUpgrade({helper, "-u", dir.filePath("old/tessmark"), "x"}, splash, {10, 3, 10}),
        UpgradeResult::Restarted);
    const auto runs = waitForRuns(record, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, QStringList{"x"});
    EXPECT_EQ(splash.lbPrompt->text(), "正在升级，请稍候...");
}

TEST_F(Processes, UpgradeOntoItselfKeepsTheFile) {
    // Run from the temporary folder, the program downloads its update onto its own path; the
    // upgrade mode then finds itself at the old path, already in place: deleting it would lose it.
    const QString helper = copyOf("deploy_record_args", dir.filePath("tmp/tessmark"));
    TfmSplash splash;
    EXPECT_EQ(performUpgrade({helper, "-u", dir.filePath("tmp/../tmp/tessmark"), "x"}, splash,
                             {10, 3, 10}),
              UpgradeResult::Restarted);
    EXPECT_TRUE(QFileInfo(helper).isExecutable());
    const auto runs = waitForRuns(record, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, QStringList{"x"});
}

TEST(Splash, LooksAsSpecified) {
    TfmSplash splash;
    EXPECT_EQ(splash.objectName(), "fmSplash");
    EXPECT_EQ(splash.size(), QSize(466, 130));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen); // no task-bar entry
    ASSERT_NE(splash.lbPrompt, nullptr);
    EXPECT_EQ(splash.lbPrompt->objectName(), "lbPrompt");
    EXPECT_EQ(splash.lbPrompt->text(), "正在升级，请稍候...");
    EXPECT_EQ(splash.lbPrompt->alignment(), Qt::AlignCenter);
    EXPECT_EQ(splash.lbPrompt->font().pixelSize(), 32);
    // The Kai face must really be there (fonts-arphic-ukai), not a fallback.
    EXPECT_TRUE(QFontInfo(splash.lbPrompt->font()).family().contains("UKai"))
        << QFontInfo(splash.lbPrompt->font()).family().toStdString();
    splash.show();
    EXPECT_EQ(splash.lbPrompt->geometry(), splash.rect());
    if (qEnvironmentVariableIsSet("TESSMARK_SCREENSHOT_DIR")) {
        const QString out = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR");
        splash.grab().save(out + "/splash.png");
        splash.setPrompt("无法删除旧程序文件，升级失败");
        splash.grab().save(out + "/splash-failed.png");
    }
}

class Shortcut : public Processes {
protected:
    QString validate(const QString& file) {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
            // Marks the test skipped; the rest of it still runs.
            [] { GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) not installed"; }();
            return QString();
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("desktop-file-validate", {file});
        p.waitForFinished();
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
    }
};

TEST_F(Shortcut, DesktopEntryIsValidAndRunsPathsWithSpaces) {
    const QString target = dir.filePath("my apps/it's $100%/tessmark");
    const QString helper = copyOf("deploy_record_args", target);
    const QString link = dir.filePath("Tessmark.desktop");
    CreateShortcut(target, link, "Brevant公司Tessmark", "--admin \"two words\"", dir.path());
    EXPECT_EQ(validate(link), QString());
    EXPECT_TRUE(QFileInfo(link).isExecutable());

    QSettings entry(link, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Name").toString(), "Tessmark");
    EXPECT_EQ(entry.value("Comment").toString(), "Brevant公司Tessmark");
    EXPECT_EQ(entry.value("Terminal").toString(), "false");
    EXPECT_TRUE(QFileInfo(entry.value("Icon").toString()).isFile());

    // Run Exec the way a desktop would: unescape the value, then split it with the quoting
    // rules of the Exec key (a subset of the shell's, which /bin/sh follows).
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString exec;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    exec.replace("\\\\", "\\").replace("%%", "%");
    QProcess sh;
    sh.start("/bin/sh", {"-c", "exec " + exec});
    ASSERT_TRUE(sh.waitForFinished());
    const auto runs = readRuns(record);
    ASSERT_EQ(runs.size(), 1u) << exec.toStdString();
    EXPECT_EQ(runs[0].args, (QStringList{"--admin", "two words"}));
}

TEST_F(Shortcut, ReplacesAnExistingEntryAndFailsWithTheFileName) {
    const QString link = dir.filePath("Tessmark.desktop");
    writeScript(link, "stale\n");
    CreateShortcut("/opt/tessmark/tessmark", link, "d", {}, {});
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("stale"));
    EXPECT_TRUE(text.contains("Exec=/opt/tessmark/tessmark\n"));
    try {
        CreateShortcut("/x", dir.filePath("no folder/Tessmark.desktop"), "d", {}, {});
        ADD_FAILURE() << "no error";
    } catch (const DeployError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("no folder/Tessmark.desktop")) << e.what();
    }
}

TEST_F(Shortcut, SimpleInstallCopiesAndLinks) {
    const QString exe = copyOf("deploy_record_args", dir.filePath("build/tessmark"));
    const QDateTime built = QDateTime::fromString("2022-05-06T07:08:09Z", Qt::ISODate);
    {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(built, QFileDevice::FileModificationTime));
    }
    QDir().mkpath(dir.filePath("home/Desktop"));
    const QString install = defaultInstallPath(exe);
    writeScript(install, "an older copy\n");
    // The applications menu's folder does not exist yet: it is made.
    const QString menuEntry = dir.filePath("home/.local/share/applications/Tessmark.desktop");
    EXPECT_EQ(simpleInstall(exe, install),
              "程序文件已经复制到系统默认目录，并且在桌面上创建了快捷方式\"Tessmark\"\n"
              "应用程序菜单中也有了\"Tessmark\"（" +
                  menuEntry + "）。");
    EXPECT_TRUE(QFileInfo(install).isExecutable());
    EXPECT_EQ(QFileInfo(install).lastModified().toUTC(), built);
    EXPECT_EQ(QFileInfo(install).size(), QFileInfo(exe).size());
    for (const QString& link : {dir.filePath("home/Desktop/Tessmark.desktop"), menuEntry}) {
        EXPECT_EQ(validate(link), QString()) << link.toStdString();
        QSettings entry(link, QSettings::IniFormat);
        EXPECT_EQ(entry.value("Desktop Entry/Exec").toString(), install);
    }

    // A copy that cannot be written names the file.
    try {
        simpleInstall(exe, dir.filePath("build/tessmark/inside/x"));
        ADD_FAILURE() << "no error";
    } catch (const DeployError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("build/tessmark/inside/x")) << e.what();
    }
}

TEST_F(Shortcut, SimpleInstallWithoutDesktopFolderSaysWhereTheEntryWent) {
    const QString exe = copyOf("deploy_record_args", dir.filePath("build/tessmark"));
    // Started from a folder of its own, so a stray entry "relative to here" would be seen.
    const QString cwd = QDir::currentPath();
    QDir().mkpath(dir.filePath("work"));
    QDir::setCurrent(dir.filePath("work"));
    const QString message = simpleInstall(exe, defaultInstallPath(exe));
    QDir::setCurrent(cwd);
    const QString menuEntry = dir.filePath("home/.local/share/applications/Tessmark.desktop");
    EXPECT_EQ(message, "程序文件已经复制到系统默认目录，并且在应用程序菜单中创建了快捷方式"
                       "\"Tessmark\"（" +
                           menuEntry + "）。\n没有找到桌面文件夹，所以桌面上没有快捷方式。");
    EXPECT_EQ(validate(menuEntry), QString());
    EXPECT_EQ(QDir(dir.filePath("work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("home/Desktop")));
}

} // namespace
