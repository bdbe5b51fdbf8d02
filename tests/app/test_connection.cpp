// The connection settings: offered when the program cannot connect at start (fix, save, retry,
// or end the program), and from the settings menu. Passwords stay in the 0600 settings file.
#include "app_fixture.h"
#include "connection_dialog.h"
#include "fake_report.h"
#include "main_window.h"
#include "report_source.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace tessmark;
using namespace fixture;

namespace {

// Environment variables that can hold connection values. SettingsInFile saves their values by
// index, so entry i of saved_ belongs to entry i here.
const char* const kConnectionVariables[] = {
    "TESSMARK_DB_HOST", "TESSMARK_DB_PORT", "TESSMARK_DB_USER",    "TESSMARK_DB_PASSWORD",
    "TESSMARK_FS_PORT", "TESSMARK_FS_USER", "TESSMARK_FS_PASSWORD"};

// The sandbox's connection moves from the environment (where the test run puts it) into the
// settings file, where the dialog may change it; everything is put back at the end.
class SettingsInFile {
public:
    // Each variable's value is kept and then removed before the file is written, so the connection
    // comes only from the file written by settings::save.
    explicit SettingsInFile(const AppSettings& s) {
        for (const char* v : kConnectionVariables) {
            saved_ << qgetenv(v);
            qunsetenv(v);
        }
        settings::save(s);
    }
    // The settings file is removed first, and then the environment is restored as it was.
    ~SettingsInFile() {
        QFile::remove(settings::filePath());
        for (int i = 0; i < saved_.size(); ++i)
            qputenv(kConnectionVariables[i], saved_.at(i));
    }

private:
    // The saved variable values, in the order of kConnectionVariables.
    QList<QByteArray> saved_;
};

// Every message Qt or the program logs while it lives.
class LogCapture {
public:
    // The handler is a lambda without captures, so it converts to a plain function pointer. That
    // is why it writes to the static list and not to a member. The list is cleared first, so it
    // holds only this capture's lines.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { lines() << m; });
    }
    // Restores whatever handler was installed before this capture.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler previous_;
};

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename T> T* field(ConnectionDialog& d, const char* name) {
    return control<T>(&d, name);
}

// Presses "测试连接" and returns what the dialog says once the test has ended.
QString testConnection(ConnectionDialog& d) {
    field<QPushButton>(d, "testButton")->click();
    if (!QTest::qWaitFor([&] { return !d.isTesting(); }, 60000))
        return QStringLiteral("the connection test did not end");
    return field<QLabel>(d, "testResultLabel")->text();
}

} // namespace

// Each test moves the connection into the settings file with SettingsInFile and drives the
// connection dialog through whenModal callbacks. The fake report component is installed for the
// whole run.
class TestConnection : public QObject {
    Q_OBJECT

    FakeComponent component;
    AppSettings sandbox;

private slots:
    void initTestCase() {
        report_source::setOverride(&component);
        // The working connection of the test run, read once at start. Each test derives its wrong
        // values from it.
        sandbox = settings::load();
    }
    void cleanupTestCase() { report_source::setOverride(nullptr); }
    // Empties the template table, so a successful start shows the base template.
    void init() { clearTemplates(); }

    void failedStartOffersTheSettingsAndRetries() {
        AppSettings wrong = sandbox;
        // Only the template database port is wrong, so the file server test must still succeed.
        wrong.dbPort = 1; // nothing answers there
        SettingsInFile file(wrong);
        LogCapture log;
        MessageBoxes boxes;
        QStringList seen;
        // Registered before the window opens, because the dialog appears while the program starts.
        // seen collects three texts: the problem label, the test with the wrong port, and the test
        // after the port is fixed.
        whenModal<ConnectionDialog>([&](ConnectionDialog& d) {
            seen << field<QLabel>(d, "problemLabel")->text();
            auto* password = field<QLineEdit>(d, "databasePasswordEdit");
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            // The password field is filled from the file but hidden by its echo mode.
            QCOMPARE(password->text(), sandbox.dbPassword);
            QCOMPARE(field<QLineEdit>(d, "fileServerPasswordEdit")->echoMode(),
                     QLineEdit::Password);
            QCOMPARE(field<QPushButton>(d, "okButton")->text(), QStringLiteral("保存并重试"));
            QCOMPARE(field<QPushButton>(d, "cancelButton")->text(), QStringLiteral("退出程序"));
            seen << testConnection(d);
            field<QSpinBox>(d, "databasePortEdit")->setValue(sandbox.dbPort);
            seen << testConnection(d);
            field<QPushButton>(d, "okButton")->click();
        });
        auto w = openMainWindow({fakeProgramPath()});

        QCOMPARE(seen.size(), 3);
        QVERIFY2(seen[0].startsWith(QStringLiteral("没能连接模板数据库：连不上服务器")),
                 qPrintable(seen[0]));
        QVERIFY2(seen[1].startsWith(QStringLiteral("✘ 模板数据库：连不上服务器")),
                 qPrintable(seen[1]));
        QVERIFY2(seen[1].contains(QStringLiteral("✔ 文件服务器：连接成功")), qPrintable(seen[1]));
        // With the port fixed, all three connections the dialog tests (template database, ERP
        // database and file server) report success, so the text holds it 3 times.
        QCOMPARE(seen[2].count(QStringLiteral("连接成功")), 3);

        // Retried with the saved settings: the templates are there.
        QVERIFY(w->isVisible());
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbPTName"))->text(),
                 QStringLiteral("外单基础模板"));
        QCOMPARE(settings::load().dbPort, sandbox.dbPort);
        // The saved file is readable and writable by its owner only.
        QCOMPARE(QFile::permissions(settings::filePath()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QVERIFY(fileBytes(settings::filePath()).contains(sandbox.dbPassword.toUtf8()));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        // Every shown text and every logged line is searched for both passwords.
        for (const QString& text : seen + log.lines())
            QVERIFY2(!text.contains(sandbox.dbPassword) && !text.contains(sandbox.fsPassword),
                     "a password was shown or logged");
    }

    void wrongPasswordThenEndTheProgram() {
        AppSettings wrong = sandbox;
        // A wrong password that is not the real one, whose appearance in any text or log would
        // show that it leaked.
        wrong.dbPassword = QStringLiteral("not-the-password-4711");
        SettingsInFile file(wrong);
        const QByteArray before = fileBytes(settings::filePath());
        LogCapture log;
        QStringList seen;
        whenModal<ConnectionDialog>([&](ConnectionDialog& d) {
            // A wrong password is reported as a refused login for both databases, unlike the wrong
            // port, which reports that the server could not be reached.
            seen << field<QLabel>(d, "problemLabel")->text() << testConnection(d);
            field<QLineEdit>(d, "databasePasswordEdit")
                ->setText(QStringLiteral("typed-but-not-saved"));
            // Ending the program from the dialog must not save the password typed just before.
            field<QPushButton>(d, "cancelButton")->click();
        });
        auto w = openMainWindow({fakeProgramPath()});
        // The program ended, so the main window is never shown.
        QVERIFY(!w->isVisible());
        QVERIFY(seen[0].startsWith(QStringLiteral("没能连接模板数据库：登录被拒绝")));
        QVERIFY(seen[1].contains(QStringLiteral("✘ 模板数据库：登录被拒绝")));
        QVERIFY(seen[1].contains(QStringLiteral("✘ ERP 数据库：登录被拒绝")));
        // The settings file is byte for byte as it was before.
        QCOMPARE(fileBytes(settings::filePath()), before);
        for (const QString& text : seen + log.lines())
            QVERIFY2(!text.contains(wrong.dbPassword), "a password was shown or logged");
    }

    void settingsMenuSavesOnlyOnOk() {
        SettingsInFile file(sandbox);
        auto w = openMainWindow({fakeProgramPath()});
        auto* item = control<QAction>(w.get(), "connectionSettingsAction");
        QCOMPARE(item->text(), QStringLiteral("连接设置…"));
        // The menu item is offered to every user, with or without --admin.
        QVERIFY(item->isVisible() && item->isEnabled()); // for every user, not only --admin
        const QByteArray before = fileBytes(settings::filePath());

        whenModal<ConnectionDialog>([&](ConnectionDialog& d) {
            // Opened from the menu, the dialog shows no problem text and no note about locked
            // values.
            QVERIFY(field<QLabel>(d, "problemLabel")->isHidden());
            QVERIFY(field<QLabel>(d, "lockedNote")->isHidden());
            QCOMPARE(field<QLineEdit>(d, "fileServerUserEdit")->text(), sandbox.fsUser);
            field<QLineEdit>(d, "fileServerUserEdit")->setText(QStringLiteral("someone"));
            // Cancel must not save the user name typed just before, so the file stays unchanged.
            field<QPushButton>(d, "cancelButton")->click();
        });
        item->trigger();
        QCOMPARE(fileBytes(settings::filePath()), before);

        // A value set by the environment cannot be changed in the dialog.
        qputenv("TESSMARK_FS_USER", sandbox.fsUser.toUtf8());
        bool lockedByEnvironment = false;
        whenModal<ConnectionDialog>([&](ConnectionDialog& d) {
            lockedByEnvironment = !field<QLineEdit>(d, "fileServerUserEdit")->isEnabled() &&
                                  field<QLineEdit>(d, "fileServerPasswordEdit")->isEnabled() &&
                                  !field<QLabel>(d, "lockedNote")->isHidden();
            // The port is changed and saved while the user field is locked.
            field<QSpinBox>(d, "fileServerPortEdit")->setValue(sandbox.fsPort + 1);
            field<QPushButton>(d, "okButton")->click();
        });
        item->trigger();
        // Unset at once, so later tests do not find the variable set.
        qunsetenv("TESSMARK_FS_USER");
        QVERIFY(lockedByEnvironment);
        // The sum is an int, so it is cast to the port's quint16 type for the comparison.
        QCOMPARE(settings::load().fsPort, quint16(sandbox.fsPort + 1));
        QCOMPARE(QFile::permissions(settings::filePath()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The list was read again from the server now set.
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbPTName"))->text(),
                 QStringLiteral("外单基础模板"));
    }

    // Saving writes only what was changed in the dialog: the administrator's system-wide
    // values and the environment's stay theirs, so a later change there still reaches this
    // user. A value fixed by the environment names its variable. The test's result is shown
    // whole and the fields above it stay where they were.
    void saveWritesOnlyWhatWasChanged() {
        // XDG_CONFIG_DIRS is pointed at a temporary directory, so the system-wide settings are
        // read from the file written there.
        QTemporaryDir systemDir;
        const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", systemDir.path().toUtf8());
        const QString systemFile = systemDir.filePath(QStringLiteral("Brevant/Tessmark.conf"));
        const auto writeSystem = [&](const QString& host) {
            QSettings f(systemFile, QSettings::IniFormat);
            f.setValue("database/host", host);
            f.setValue("database/port", sandbox.dbPort);
            // Port plus 7 makes the file server test fail, and the user then sets the right port
            // in the dialog.
            f.setValue("fileserver/port", sandbox.fsPort + 7); // wrong: the test says why
            f.setValue("fileserver/user", sandbox.fsUser);
        };
        writeSystem(sandbox.dbHost);
        // Clears the connection variables and writes a full user file, which the next lines
        // replace with one that holds only the passwords.
        SettingsInFile env(sandbox);
        // The user's own file holds the passwords only.
        QFile::remove(settings::filePath());
        {
            QSettings f(settings::filePath(), QSettings::IniFormat);
            f.setValue("database/password", sandbox.dbPassword);
            f.setValue("fileserver/password", sandbox.fsPassword);
        }
        // Set after SettingsInFile has cleared the environment, so it stays set while the dialog
        // runs and its field is locked.
        qputenv("TESSMARK_DB_USER", sandbox.dbUser.toUtf8());

        QString note;
        QString result;
        bool resultWhole = false;
        QPoint hostBefore, hostAfter;
        // Built directly for the menu use. editSettings returns true when the dialog ends with OK.
        ConnectionDialog d(ConnectionDialog::Purpose::Menu, QString());
        whenModal<ConnectionDialog>([&](ConnectionDialog& dd) {
            note = field<QLabel>(dd, "lockedNote")->text();
            auto* host = field<QLineEdit>(dd, "hostEdit");
            // The host field's position is taken before and after the test, to show that the
            // longer result text does not move the fields above it.
            hostBefore = host->mapTo(&dd, QPoint());
            result = testConnection(dd);
            QApplication::processEvents();
            hostAfter = host->mapTo(&dd, QPoint());
            auto* label = field<QLabel>(dd, "testResultLabel");
            // The label is at least as tall as its wrapped text needs, so the result is not cut
            // off.
            resultWhole = label->height() >= label->heightForWidth(label->width());
            field<QSpinBox>(dd, "fileServerPortEdit")->setValue(sandbox.fsPort);
            field<QPushButton>(dd, "okButton")->click();
        });
        QVERIFY(d.editSettings());
        qunsetenv("TESSMARK_DB_USER");

        QVERIFY2(note.contains(QStringLiteral("TESSMARK_DB_USER")), qPrintable(note));
        QVERIFY2(result.contains(QStringLiteral("✘ 文件服务器")), qPrintable(result));
        QVERIFY(resultWhole);
        QCOMPARE(hostAfter, hostBefore);
        QSettings user(settings::filePath(), QSettings::IniFormat);
        QStringList keys = user.allKeys();
        keys.sort();
        // Only the two passwords and the changed port are in the user file. Host, port and user
        // are not copied from the system file or from the environment.
        QCOMPARE(keys,
                 (QStringList{"database/password", "fileserver/password", "fileserver/port"}));
        QCOMPARE(settings::load().fsPort, sandbox.fsPort);

        // The administrator moves the server: the user follows.
        writeSystem(QStringLiteral("db.example.invalid"));
        // The user file holds no host, so the new value from the system file reaches this user.
        QCOMPARE(settings::load().dbHost, QStringLiteral("db.example.invalid"));
        // Restores the earlier value of XDG_CONFIG_DIRS.
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    }
};

TESSMARK_APP_TEST_MAIN(TestConnection)
#include "test_connection.moc"
