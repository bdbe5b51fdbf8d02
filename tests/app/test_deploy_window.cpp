// The main window's deployment side: menu rules, the new-version timer and check, the report
// component's installation at the first activation, and a whole update end to end.
#include "app_fixture.h"
#include "build_info.h"
#include "fake_report.h"
#include "main_window.h"
#include "manifest.h"
#include "publish.h"
#include "report_install.h"
#include "report_source.h"
#include "signature.h"
#include "simple_install.h"
#include "upgrade.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <csignal>

using namespace tessmark;
using namespace fixture;

namespace {

// Returns freshly loaded settings on each call; publish and unpublish build their store and their
// database connection from it.
AppSettings fileStore() {
    return settings::load();
}

// Creates the parent folders first, so callers can pass paths under folders that do not exist yet.
// Truncate makes a rerun replace earlier content rather than append to it.
void writeFile(const QString& path, const QByteArray& data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    // Only the owner-execute bit is added to the existing permissions. Programs and installer
    // scripts pass true; plain data files keep the defaults.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Publishes path under target and version, signed with the test key.
void publish(const QString& path, const QString& target, const QString& version) {
    // The store is built from the current settings, and publishSigned uploads the file under the
    // given target and version string. If publishing fails, the error text it fills in becomes the
    // verify message.
    TFileServerManager store(fileStore());
    QString error;
    // An empty note, not a null one (that would be SQL NULL).
    QVERIFY2(publishSigned(store, path, target, version, QStringLiteral("Tessmark"),
                           QStringLiteral(""), fileStore(), {}, error),
             qPrintable(error));
}

// Removes a file and its signature from the file store.
void unpublish(const QString& name, const QString& target) {
    // Works on the file store's tables directly, using the host, file-server port and credentials
    // from the settings.
    const AppSettings s = fileStore();
    TMySQL56ConnEx conn(
        {s.dbHost, s.fsPort, QStringLiteral("software_lib"), s.fsUser, s.fsPassword});
    // The build, its signature and its manifest are each removed by name for this target, so a
    // later lookup of the name finds none of the three.
    for (const QString& n : {name, signature::signaturePath(name), manifest::manifestPath(name)}) {
        auto q = conn.NewQuery();
        // The data rows are deleted first because the join needs the files rows to find their fid.
        // Deleting files first would leave the data rows with no name to reach them by.
        q->setText(QStringLiteral("DELETE d FROM file_data d JOIN files f ON f.fid = d.fid "
                                  "WHERE f.fname = :n AND f.target_os = :t"));
        q->bind(QStringLiteral("n"), n);
        q->bind(QStringLiteral("t"), target);
        // No result is checked, so removing a name that was never published does nothing and does
        // not fail the test.
        q->exec();
        auto q2 = conn.NewQuery();
        q2->setText(QStringLiteral("DELETE FROM files WHERE fname = :n AND target_os = :t"));
        q2->bind(QStringLiteral("n"), n);
        q2->bind(QStringLiteral("t"), target);
        q2->exec();
    }
}

// pid of a running process whose command line is exactly cmd.
qint64 findProcess(const QStringList& cmd) {
    // Only /proc entries whose names parse as numbers are process ids. Other entries such as
    // "self" fail toLongLong and are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 n = pid.toLongLong(&number);
        if (!number)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process that has ended, or whose cmdline cannot be read, is skipped rather than
        // treated as an error.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // cmdline separates arguments with NUL bytes and ends with one. Dropping that last NUL
        // avoids an extra empty argument: "a\0b\0" becomes "a\0b", which splits to ["a", "b"].
        QByteArray raw = f.readAll();
        if (raw.endsWith('\0'))
            raw.chop(1);
        QStringList args;
        for (const QByteArray& a : raw.split('\0'))
            args << QString::fromLocal8Bit(a);
        // The comparison is exact and ordered, so an argument such as "two words" must have
        // reached the process as one argument.
        if (args == cmd)
            return n;
    }
    // 0 means no match; fullUpdateEndToEnd keeps waiting while it gets 0.
    return 0;
}

} // namespace

// Each private slot is one test, and init runs before every one of them. The FakeComponent member
// is handed to report_source for the whole run. Its installedMarker is the path that the
// report-component tests point at the file their setup script may create.
class TestDeployWindow : public QObject {
    Q_OBJECT

    FakeComponent component;

    // Appends this process's pid, so names published by runs of this test that overlap on the same
    // store do not collide; "tm-blink" with pid 4321 becomes "tm-blink-4321".
    static QString unique(const QString& stem) {
        return QStringLiteral("%1-%2").arg(stem).arg(QCoreApplication::applicationPid());
    }
    // Looks the button up by its object name; the blink and new-version tests read its tool tip
    // and autoRaise.
    static QToolButton* settingsButton(TfmMain& w) {
        return w.findChild<QToolButton*>(QStringLiteral("sbtSettings"));
    }
    // Finds a window action by object name. The menu tests need names such as miUploadSelf to
    // match the window's objectName values exactly.
    static QAction* action(TfmMain& w, const char* name) {
        return w.findChild<QAction*>(QLatin1String(name));
    }

private slots:
    // The override is set before any window is opened, so every window in these tests uses the
    // fake component. A fresh key pair is made under home(). The public key's contents go into one
    // environment variable and the private key's path into another, so builds that publish signs
    // can be checked by the window.
    void initTestCase() {
        report_source::setOverride(&component);
        const QString priv = home() + QStringLiteral("/keys/private.pem");
        const QString pub = home() + QStringLiteral("/keys/public.pem");
        QDir().mkpath(home() + QStringLiteral("/keys"));
        QString error;
        QVERIFY2(signature::generateKeyPair(priv, pub, error), qPrintable(error));
        QFile key(pub);
        QVERIFY(key.open(QIODevice::ReadOnly));
        qputenv("TESSMARK_PUBLIC_KEY", key.readAll());
        qputenv("TESSMARK_PRIVATE_KEY_FILE", priv.toUtf8());
    }
    // Clears the override so report_source keeps no pointer to this object's member after the run.
    void cleanupTestCase() { report_source::setOverride(nullptr); }
    // Every test starts with exactly one template, name "t" in group "G";
    // missingReportComponentIsInstalled expects "t" in lbPTName. The marker path is cleared so one
    // report test's path does not carry over to the next.
    void init() {
        clearTemplates();
        addTemplate(QStringLiteral("G"), QStringLiteral("t"));
        component.installedMarker.clear();
    }

    // Each row gives the program path and options and whether an installer lies beside the
    // program, then the expected visibility of both upload entries and whether simple install is
    // enabled. "-Admin" shows no upload entries while "--admin=1" does. The install path in other
    // letter case keeps simple install enabled, so that path comparison depends on case.
    void menuRules_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("installerBeside");
        QTest::addColumn<bool>("uploadSelf");
        QTest::addColumn<bool>("uploadReportCtl");
        QTest::addColumn<bool>("simpleInstall");
        const QString elsewhere = QStringLiteral("/opt/a/tessmark");
        const QString installed = QStringLiteral("/data/Brevant/Tessmark/tessmark");
        const QString otherCase = QStringLiteral("/data/brevant/Tessmark/tessmark");
        const QStringList admin{QStringLiteral("--admin")};
        QTest::newRow("user") << elsewhere << QStringList{} << true << false << false << true;
        QTest::newRow("admin") << elsewhere << admin << true << true << true << true;
        QTest::newRow("admin, no installer")
            << elsewhere << admin << false << true << false << true;
        QTest::newRow("--admin=1") << elsewhere << QStringList{QStringLiteral("--admin=1")} << true
                                   << true << true << true;
        QTest::newRow("-Admin") << elsewhere << QStringList{QStringLiteral("-Admin")} << true
                                << false << false << true;
        QTest::newRow("run from the install path")
            << installed << QStringList{} << false << false << false << false;
        QTest::newRow("install path in other case")
            << otherCase << QStringList{} << false << false << false << true;
    }
    // The installer path is derived from the program's path and removed first, so a file left by
    // an earlier row does not count. It is written only when installerBeside is true.
    void menuRules() {
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        QFETCH(bool, installerBeside);
        QFETCH(bool, uploadSelf);
        QFETCH(bool, uploadReportCtl);
        QFETCH(bool, simpleInstall);
        const QString exe = home() + program;
        writeFile(exe, "x", true);
        const QString setup = reportSetupPath(exe);
        QFile::remove(setup);
        if (installerBeside)
            writeFile(setup, "setup");
        TfmMain w(QStringList{exe} + options);
        QCOMPARE(action(w, "miUploadSelf")->isVisible(), uploadSelf);
        QVERIFY(action(w, "miCheckNewVer")->isVisible());
        // The "admin, no installer" row shows that uploading the report component needs both the
        // admin option and the installer, while uploading the program needs only the option.
        QCOMPARE(action(w, "miUploadReportCtl")->isVisible(), uploadReportCtl);
        // The separator follows the same rule as the upload entry after it, so no bare separator
        // is left at the end of the menu.
        QCOMPARE(action(w, "miSep2")->isVisible(), uploadReportCtl);
        QVERIFY(action(w, "miSimpleInstall")->isVisible());
        QCOMPARE(action(w, "miSimpleInstall")->isEnabled(), simpleInstall);
        // The connection settings, the printer profiles and the print journal are for every
        // user, between the simple install and the administrator's upload of the report component.
        for (const char* everyone :
             {"connectionSettingsAction", "printerProfilesAction", "printJournalAction"}) {
            QVERIFY2(action(w, everyone)->isVisible(), everyone);
            QVERIFY2(action(w, everyone)->isEnabled(), everyone);
        }
        // actions() lists hidden actions too, so the order is checked in full even in rows where
        // upload entries are invisible.
        QStringList order;
        for (const QAction* a : w.findChild<QMenu*>(QStringLiteral("pmSys"))->actions())
            order << a->objectName();
        QCOMPARE(order, (QStringList{"miUploadSelf", "miCheckNewVer", "miSimpleInstall",
                                     "connectionSettingsAction", "printerProfilesAction",
                                     "printJournalAction", "miSep2", "miUploadReportCtl"}));
    }

    // BuildTime is parsed with the same format the version strings use, and one second is added.
    // The published entry is then strictly newer than this build while staying as close to it as
    // possible.
    void newerVersionMakesTheButtonBlink() {
        const QString name = unique(QStringLiteral("tm-blink"));
        const QString published = home() + QStringLiteral("/pub/") + name;
        writeFile(published, "new build");
        // One second later than this build.
        QDateTime later =
            QDateTime::fromString(QLatin1String(BuildTime), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(later.isValid());
        publish(published, QLatin1String(BuildTarget),
                later.addSecs(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

        auto w = openMainWindow({home() + QStringLiteral("/opt/") + name});
        QToolButton* button = settingsButton(*w);
        // The window's timer has up to ten seconds to find the entry; the tool tip changes when it
        // sees a newer build.
        QTRY_COMPARE_WITH_TIMEOUT(button->toolTip(), QStringLiteral("发现新版本"), 10000);
        // Blinking is observed as autoRaise flipping away from its current value and back, each
        // within 1.5 seconds.
        const bool flat = button->autoRaise();
        QTRY_COMPARE_WITH_TIMEOUT(button->autoRaise(), !flat, 1500);
        QTRY_COMPARE_WITH_TIMEOUT(button->autoRaise(), flat, 1500);

        // MessageBoxes records each box's text and request, and answers with the queued values in
        // order; here Cancel answers the upgrade question.
        MessageBoxes boxes;
        boxes.answers << message_box::Answer::Cancel;
        action(*w, "miCheckNewVer")->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("发现新版本（构建时间 %1），现在升级吗？")
                                              .arg(later.addSecs(1).toString(
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss")))});
        QCOMPARE(boxes.requests.first().buttons, message_box::Buttons::OkCancel);
        QCOMPARE(boxes.requests.first().icon, message_box::Icon::Information);
        // Cancel changes nothing: still blinking.
        const bool now = button->autoRaise();
        QTRY_COMPARE_WITH_TIMEOUT(button->autoRaise(), !now, 1500);
        QVERIFY(w->isVisible());
    }

    // An empty target means nothing is published for the name. Equal or older versions are not
    // newer. The "other target" row has the largest possible time but is published for a different
    // target, so the lookup for this build's target does not see it.
    void noNewerVersion_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("version");
        QTest::newRow("no entry") << QString() << QString();
        QTest::newRow("same version")
            << QString::fromLatin1(BuildTarget) << QString::fromLatin1(BuildTime);
        QTest::newRow("older") << QString::fromLatin1(BuildTarget)
                               << QStringLiteral("2000-01-01 00:00:00");
        QTest::newRow("other target")
            << QStringLiteral("Windows") << QStringLiteral("9999-12-31 23:59:59");
    }
    void noNewerVersion() {
        QFETCH(QString, target);
        QFETCH(QString, version);
        // The data tag goes into the name with spaces turned into underscores, so "same version"
        // gives "tm-same-same_version-<pid>", one path component without spaces.
        const QString name =
            unique(QStringLiteral("tm-same-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (!target.isEmpty()) {
            const QString published = home() + QStringLiteral("/pub/") + name;
            writeFile(published, "build");
            publish(published, target, version);
        }
        auto w = openMainWindow({home() + QStringLiteral("/opt/") + name});
        // Waiting until the window has read its version list makes the empty tool tip and the
        // message the result of a finished check, not of one not yet run.
        QTRY_VERIFY_WITH_TIMEOUT(w->versionListSeen(), 10000);
        QCOMPARE(settingsButton(*w)->toolTip(), QString());
        MessageBoxes boxes;
        action(*w, "miCheckNewVer")->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("已经是最新的版本")});
    }

    // An installation the system updates (here: listed as a file of the Debian package) is not
    // offered the newer build, and nothing is downloaded.
    void packagedInstallationIsUpdatedBySystem() {
        const QString name = unique(QStringLiteral("tm-packaged"));
        const QString exe = home() + QStringLiteral("/usr/bin/") + name;
        writeFile(exe, "installed by the package", true);
        const QString dpkg = home() + QStringLiteral("/dpkg-info");
        // The list names "/usr" and then the program path, one per line. The environment variable
        // points the program at this folder, and the guard unsets it however the test ends.
        writeFile(dpkg + QStringLiteral("/tessmark.list"), "/usr\n" + exe.toUtf8() + "\n");
        qputenv("TESSMARK_DPKG_INFO_DIR", dpkg.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("TESSMARK_DPKG_INFO_DIR"); });
        const QString published = home() + QStringLiteral("/pub/") + name;
        writeFile(published, "newer build");
        // The published version is the largest time, so it would be offered to an installation
        // that is not packaged.
        publish(published, QLatin1String(BuildTarget), QStringLiteral("9999-12-31 23:59:59"));

        auto w = openMainWindow({exe});
        QTRY_VERIFY_WITH_TIMEOUT(w->versionListSeen(), 10000);
        QCOMPARE(settingsButton(*w)->toolTip(), QString());
        MessageBoxes boxes;
        action(*w, "miCheckNewVer")->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("软件包管理器或管理员")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(w->isVisible());
        QString error;
        // The error text is not needed here. The assertion only requires that no download named
        // after this build exists in the folder.
        const QString folder = privateDownloadFolder(error);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/") + name));
    }

    // Without the file server nobody can say that this is the latest version.
    void unreachableFileServerIsNamed() {
        // The port is replaced only while the window is created, so the window's store keeps the
        // unreachable port. Stores made later by this test use the saved value.
        const QByteArray port = qgetenv("TESSMARK_FS_PORT");
        qputenv("TESSMARK_FS_PORT", "1");
        auto w = openMainWindow({home() + QStringLiteral("/opt/tm-unreachable")});
        qputenv("TESSMARK_FS_PORT", port);
        MessageBoxes boxes;
        // Until the window's store has failed once it only says it has no list yet.
        QTRY_VERIFY_WITH_TIMEOUT((action(*w, "miCheckNewVer")->trigger(),
                                  boxes.texts.last().startsWith(QStringLiteral("不能检查新版本"))),
                                 10000);
        QVERIFY2(boxes.texts.last().contains(QStringLiteral("无法连接文件服务器")),
                 qPrintable(boxes.texts.last()));
        // No box, early or late, may claim the build is the latest.
        QVERIFY(!boxes.texts.contains(QStringLiteral("已经是最新的版本")));
    }

    void publishingCommands() {
        const QString name = unique(QStringLiteral("tm-publish"));
        // An installer script beside the program makes the report component upload entry available
        // in this window.
        const QString exe = home() + QStringLiteral("/opt/pub/") + name;
        writeFile(exe, "this build", true);
        writeFile(reportSetupPath(exe), "#!/bin/sh\n", true);
        // The test relies on "-admin" showing the upload entries for this window.
        auto w = openMainWindow({exe, QStringLiteral("-admin")});
        auto* pb = w->findChild<QProgressBar*>(QStringLiteral("pb"));
        MessageBoxes boxes;

        action(*w, "miUploadSelf")->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("上传成功")});
        // After the upload the progress bar is back at 0, the window is enabled again and no
        // override cursor is left.
        QCOMPARE(pb->value(), 0);
        QVERIFY(w->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        TFileServerManager store(fileStore());
        QString error;
        // RefreshNow reloads the list so GetVersion sees the upload. The version recorded is this
        // build's BuildTime.
        QVERIFY(store.RefreshNow(error));
        QCOMPARE(store.GetVersion(exe, QLatin1String(BuildTarget)), QLatin1String(BuildTime));

        // The same build again: it is there already, nothing is uploaded.
        boxes.clear();
        action(*w, "miUploadSelf")->trigger();
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("文件服务器上已经是这个版本（构建时间 %1），"
                                            "不用再上传")
                                 .arg(QLatin1String(BuildTime))});

        // A newer build on the server: publishing this older one asks, No by default, naming
        // both build times; No leaves the newer one there.
        const QString newer = QStringLiteral("9999-12-31 23:59:59");
        // The same file is published again with the largest time, so the server now holds a build
        // newer than the one running.
        publish(exe, QLatin1String(BuildTarget), newer);
        boxes.clear();
        action(*w, "miUploadSelf")->trigger();
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().buttons, message_box::Buttons::YesNo);
        QVERIFY2(boxes.texts.first().contains(newer) &&
                     boxes.texts.first().contains(QLatin1String(BuildTime)),
                 qPrintable(boxes.texts.first()));
        // No answer was queued, so the box's default decided. The refresh shows the newer entry
        // was kept.
        QVERIFY(store.RefreshNow(error));
        QCOMPARE(store.GetVersion(exe, QLatin1String(BuildTarget)), newer);
        boxes.clear();
        // With Yes queued the running build replaces the entry, and the server's version goes back
        // to BuildTime.
        boxes.answers << message_box::Answer::Yes;
        action(*w, "miUploadSelf")->trigger();
        QCOMPARE(boxes.texts.last(), QStringLiteral("上传成功"));
        QVERIFY(store.RefreshNow(error));
        QCOMPARE(store.GetVersion(exe, QLatin1String(BuildTarget)), QLatin1String(BuildTime));

        // The installer upload says what it uploaded.
        boxes.clear();
        action(*w, "miUploadReportCtl")->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("报表控件 6.8 已上传")});

        // Without a signing key the upload fails with the reason.
        unpublish(QFileInfo(exe).fileName(), QLatin1String(BuildTarget));
        const QByteArray key = qgetenv("TESSMARK_PRIVATE_KEY_FILE");
        // The key path is emptied only while the window is created; the test relies on the window
        // taking the key path at that point.
        qputenv("TESSMARK_PRIVATE_KEY_FILE", "");
        auto unsigned_ = openMainWindow({exe, QStringLiteral("--admin")});
        qputenv("TESSMARK_PRIVATE_KEY_FILE", key);
        boxes.clear();
        action(*unsigned_, "miUploadSelf")->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        // The prefix "上传失败：" is five characters, so a size above 5 requires a reason after it.
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("上传失败：")) &&
                     boxes.texts.first().size() > 5,
                 qPrintable(boxes.texts.first()));
        // A failed upload must still leave the window enabled.
        QVERIFY(unsigned_->isEnabled());
    }

    // Right after a publication the explicit check finds the new build, though the window's
    // store read its list a moment before (and would read it again only a minute later).
    void checkForNewVersionAsksTheServer() {
        const QString name = unique(QStringLiteral("tm-fresh"));
        auto w = openMainWindow({home() + QStringLiteral("/opt/") + name});
        // The first list read finishes before the publication, so the only way for the trigger
        // below to see the build is to ask the server again.
        QTRY_VERIFY_WITH_TIMEOUT(w->versionListSeen(), 10000);
        const QString published = home() + QStringLiteral("/pub/") + name;
        writeFile(published, "just published");
        publish(published, QLatin1String(BuildTarget), QStringLiteral("9999-01-01 00:00:00"));
        QCOMPARE(settingsButton(*w)->toolTip(), QString()); // the timer has not seen it
        MessageBoxes boxes;
        boxes.answers << message_box::Answer::Cancel;
        action(*w, "miCheckNewVer")->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral(
                                  "发现新版本（构建时间 9999-01-01 00:00:00），现在升级吗？")});
    }

    // The first start after an update says what it was updated to, once.
    void firstStartAfterAnUpdateSaysSo() {
        // The name is unique, so the marker and the program belong to this run only.
        const QString exe = home() + QStringLiteral("/opt/up/") + unique(QStringLiteral("tm-up"));
        writeFile(exe, "program", true);
        // The marker written for this program is what the first window reports and then uses up.
        writeUpgradeMarker(exe);
        MessageBoxes boxes;
        {
            // The block scope destroys the first window before the second one opens.
            auto w = openMainWindow({exe});
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 5000);
            QCOMPARE(boxes.texts,
                     QStringList{QStringLiteral("已升级到 %1").arg(QLatin1String(BuildTime))});
        }
        boxes.clear();
        auto again = openMainWindow({exe});
        // Waiting for the version list gives the second window time to show the message, so an
        // empty list of texts means it did not, not that it was too early.
        QTRY_VERIFY_WITH_TIMEOUT(again->versionListSeen(), 10000);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }

    // A packaged program is in the menu already and updated by the system: 简易安装 says so
    // and copies nothing.
    void simpleInstallInAPackagedProgramDoesNothing() {
        const QString name = unique(QStringLiteral("tm-pkg-si"));
        const QString exe = home() + QStringLiteral("/usr/bin/") + name;
        writeFile(exe, "installed by the package", true);
        const QString dpkg = home() + QStringLiteral("/dpkg-info-si");
        // A folder separate from the other packaged test's is used; its list names only this
        // program.
        writeFile(dpkg + QStringLiteral("/tessmark.list"), exe.toUtf8() + "\n");
        qputenv("TESSMARK_DPKG_INFO_DIR", dpkg.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("TESSMARK_DPKG_INFO_DIR"); });
        auto w = openMainWindow({exe});
        MessageBoxes boxes;
        action(*w, "miSimpleInstall")->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("系统的软件包管理器安装的")),
                 qPrintable(boxes.texts.first()));
        // No file at the default install path shows that nothing was copied.
        QVERIFY(!QFileInfo::exists(defaultInstallPath(exe)));
    }

    void simpleInstallCopiesAndLinks() {
        const QString exe = home() + QStringLiteral("/opt/si/tessmark");
        writeFile(exe, "program", true);
        auto w = openMainWindow({exe});
        MessageBoxes boxes;
        action(*w, "miSimpleInstall")->trigger();
        // The menu entry's full path is part of the expected text, so the message must name where
        // the entry was written.
        const QString menuEntry = home() + QStringLiteral("/data/applications/Tessmark.desktop");
        QCOMPARE(
            boxes.texts,
            QStringList{QStringLiteral("程序文件已经复制到系统默认目录，并且在桌面上创建了快捷方式"
                                       "\"Tessmark\"\n应用程序菜单中也有了\"Tessmark\"（%1）。")
                            .arg(menuEntry)});
        QVERIFY(QFileInfo::exists(home() + QStringLiteral("/Desktop/Tessmark.desktop")));
        QVERIFY(QFileInfo::exists(menuEntry));
        // The copy must hold the same bytes as the program that was started.
        QFile copy(defaultInstallPath(exe));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("program"));
    }

    // The setup script creates the marker file when run. It is published under the report setup
    // file name, target and version constants. The local copy is removed so the window has to
    // download the installer.
    void missingReportComponentIsInstalled() {
        const QString marker = home() + QStringLiteral("/installed-") + unique("c");
        component.installedMarker = marker;
        const QString setup =
            home() + QStringLiteral("/pub/") + QLatin1String(kReportSetupFileName);
        writeFile(setup, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8(), true);
        publish(setup, QLatin1String(kReportSetupTarget), QLatin1String(kReportSetupVersion));
        QFile::remove(reportSetupLocalPath());

        MessageBoxes boxes;
        // The boxes are recorded before the window opens because the note appears during opening.
        auto w = openMainWindow({fakeProgramPath()});
        QCOMPARE(boxes.texts, QStringList{QStringLiteral(
                                  "这台电脑可能没有正确安装报表设计需要的控件，现在安装")});
        QVERIFY(QFile::exists(marker));
        QVERIFY(w->isVisible());
        // The template label and the running new-version timer show that the window finished
        // starting once the component was installed.
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbPTName"))->text(), QStringLiteral("t"));
        QVERIFY(w->findChild<QTimer*>(QStringLiteral("tmNewVer"))->isActive());
    }

    // The installer is unpublished and its local copy removed, so fetching it fails and the marker
    // is never created.
    void reportComponentThatCannotBeFetchedEndsTheProgram() {
        component.installedMarker = home() + QStringLiteral("/never-installed");
        unpublish(QLatin1String(kReportSetupFileName), QLatin1String(kReportSetupTarget));
        QFile::remove(reportSetupLocalPath());

        MessageBoxes boxes;
        auto w = openMainWindow({fakeProgramPath()});
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.first(),
                 QStringLiteral("这台电脑可能没有正确安装报表设计需要的控件，现在安装"));
        // What failed, then the store's reason.
        QVERIFY2(boxes.texts.last().startsWith(QStringLiteral("下载报表控件的安装程序失败：")) &&
                     boxes.texts.last().size() > 20,
                 qPrintable(boxes.texts.last()));
        // The program is ending: the window is hidden, lbPTName shows "无模板" rather than the
        // template "t", and the new-version timer was never started.
        QVERIFY(!w->isVisible());
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbPTName"))->text(),
                 QStringLiteral("无模板"));
        QVERIFY(!w->findChild<QTimer*>(QStringLiteral("tmNewVer"))->isActive());
    }

    // The installer ran, yet the component still cannot be created: the window stays without a
    // preview, and nothing of it uses the viewer that is not there.
    void reportComponentStillMissingAfterItsInstallation() {
        component.installedMarker = home() + QStringLiteral("/never-installed");
        const QString setup =
            home() + QStringLiteral("/pub/") + QLatin1String(kReportSetupFileName);
        // The script exits with success without creating the marker, so the component is still
        // missing after the installer ran.
        writeFile(setup, "#!/bin/sh\nexit 0\n", true);
        publish(setup, QLatin1String(kReportSetupTarget), QLatin1String(kReportSetupVersion));
        QFile::remove(reportSetupLocalPath());

        MessageBoxes boxes;
        auto w = openMainWindow({fakeProgramPath()});
        // The second box is the Critical one, and the window stays visible with its new-version
        // timer stopped.
        QCOMPARE(boxes.texts.size(), 2); // the note, then the component's error
        QCOMPARE(boxes.requests.last().icon, message_box::Icon::Critical);
        QVERIFY(w->isVisible());
        QVERIFY(!w->findChild<QTimer*>(QStringLiteral("tmNewVer"))->isActive());
        // Everything the user can still reach works without a viewer.
        auto* group = w->findChild<QComboBox*>(QStringLiteral("cbxTemplateGroup"));
        // Emitting activated directly stands in for choosing the first group. The clicks then
        // reach every template button without a viewer.
        emit group->activated(0);
        for (const char* button : {"sbtEditPT", "sbtCopyPT", "sbtDelPT"})
            w->findChild<QToolButton*>(QLatin1String(button))->click();
        // With no template current, edit and delete are disabled and currentTemplateId stays 0. No
        // further box was shown.
        QVERIFY(!w->findChild<QToolButton*>(QStringLiteral("sbtEditPT"))->isEnabled());
        QVERIFY(!w->findChild<QToolButton*>(QStringLiteral("sbtDelPT"))->isEnabled());
        QCOMPARE(w->currentTemplateId(), 0);
        QCOMPARE(boxes.texts.size(), 2);
    }

    // Publish a newer signed build, update from the menu, and find the program restarted from
    // the replaced file with its parameters.
    void fullUpdateEndToEnd() {
        // The real program comes from the build folder; without it the test is skipped rather than
        // failed.
        const QString built = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark");
        if (!QFile::exists(built))
            QSKIP("the program is not built");
        QFile program(built);
        QVERIFY(program.open(QIODevice::ReadOnly));
        const QByteArray oldBuild = program.readAll();
        // The marker is unique per run, so finding it at the end of the installed file proves the
        // file was replaced by this run's published build.
        const QByteArray marker = "\n#tessmark-e2e-new-build-" + unique("m").toUtf8() + "\n";

        const QString name = unique(QStringLiteral("tessmark-e2e"));
        const QString installed = home() + QStringLiteral("/app/") + name;
        writeFile(installed, oldBuild, true);
        const QString published = home() + QStringLiteral("/pub/") + name;
        writeFile(published, oldBuild + marker, true); // an ELF runs with bytes appended
        publish(published, QLatin1String(BuildTarget), QStringLiteral("9999-12-31 23:59:59"));

        // "two words" checks that an argument containing a space comes back as one argument after
        // the restart.
        const QStringList params{QStringLiteral("--admin"), QStringLiteral("two words")};
        auto w = openMainWindow(QStringList{installed} + params);
        QTRY_COMPARE_WITH_TIMEOUT(settingsButton(*w)->toolTip(), QStringLiteral("发现新版本"),
                                  10000);
        MessageBoxes boxes;
        // Two Ok answers cover the upgrade question and the "downloaded" note that follows it.
        boxes.answers << message_box::Answer::Ok << message_box::Answer::Ok;
        action(*w, "miCheckNewVer")->trigger();
        QCOMPARE(
            boxes.texts,
            (QStringList{QStringLiteral("发现新版本（构建时间 9999-12-31 23:59:59），现在升级吗？"),
                         QStringLiteral("新版本已经下载完毕，现在开始升级")}));
        QVERIFY(!w->isVisible());

        // The downloaded build replaces the old file and starts it again with the parameters.
        qint64 restarted = 0;
        // The restarted process is looked for by its exact command line for up to 20 seconds.
        const bool started = QTest::qWaitFor(
            [&] { return (restarted = findProcess(QStringList{installed} + params)) != 0; }, 20000);
        // The process is stopped before QVERIFY2, because a failed check returns from the test and
        // would leave it running.
        if (restarted)
            ::kill(pid_t(restarted), SIGTERM);
        QVERIFY2(started, "the replaced program was not started with its parameters");
        QFile replaced(installed);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QVERIFY(replaced.readAll().endsWith(marker));
        QVERIFY(QFileInfo(installed).isExecutable());
        // The downloaded build is removed once it has replaced the old one.
        QString error;
        const QString downloaded = privateDownloadFolder(error) + QStringLiteral("/") + name;
        // Removal is polled because the download may still be in place for a short time after the
        // restart.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(downloaded), 10000);
        QVERIFY(!QFile::exists(downloaded + QStringLiteral(".manifest")));
    }
};

TESSMARK_APP_TEST_MAIN(TestDeployWindow)
#include "test_deploy_window.moc"
