// What a user meets first: the terminal answers of the program, Qt's own dialogs in Chinese,
// and errors of the servers told as a Chinese sentence with the server's text below.
#include "app_fixture.h"
#include "build_info.h"
#include "db_error.h"
#include "error_report.h"
#include "simple_install.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

using namespace tessmark;
using namespace fixture;

class TestStart : public QObject {
    Q_OBJECT

private slots:
    void helpAndVersionAnswerOnTheTerminalWithoutADisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        const QString version = QStringLiteral("Tessmark %1 [%2版，构建时间 %3]")
                                    .arg(QStringLiteral(TESSMARK_VERSION),
                                         QLatin1String(BuildTarget), QLatin1String(BuildTime));
        QTest::newRow("--version") << "--version" << version + '\n';
        QTest::newRow("-version") << "-version" << version + '\n';
        QTest::newRow("--help") << "--help" << version + "\n成品包装外标签的模板设计程序。";
        QTest::newRow("-h") << "-h" << version + "\n成品包装外标签的模板设计程序。";
    }
    void helpAndVersionAnswerOnTheTerminalWithoutADisplay() {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const QString program = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark");
        QVERIFY2(QFile::exists(program), "the program is not built");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display and no platform override: a window would abort the program.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(v));
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--admin"), option});
        QVERIFY(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        if (option.contains(QLatin1String("h"))) {
            for (const char* mentioned : {"--admin", "--version", "Tessmark.conf", "连接设置…"})
                QVERIFY2(out.contains(QString::fromUtf8(mentioned)), mentioned);
        }
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    }

    void qtsOwnDialogsSpeakChinese() {
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel | QDialogButtonBox::Open);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
        // The context menu of every input.
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts << a->text();
        QVERIFY2(texts.join(' ').contains(QStringLiteral("粘贴")), qPrintable(texts.join(' ')));
    }

    void serverErrorsTellWhatFailedAndWhatToDo_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("connection");
        QTest::newRow("refused") << 2002 << "无法连接数据库服务器。" << true;
        QTest::newRow("unknown host") << 2005 << "无法连接数据库服务器。" << true;
        QTest::newRow("lost") << 2013 << "无法连接数据库服务器。" << true;
        QTest::newRow("password") << 1045 << "数据库服务器拒绝了登录" << true;
        QTest::newRow("host not let in") << 1130 << "数据库服务器拒绝了登录" << true;
        QTest::newRow("unknown database") << 1049 << "数据库服务器上缺少程序需要的数据库" << true;
        QTest::newRow("no rights") << 1142 << "数据库用户没有做这项操作的权限" << false;
        QTest::newRow("duplicate key") << 1062 << "数据库操作没有完成" << false;
        QTest::newRow("no code") << 0 << "数据库操作没有完成" << false;
    }
    void serverErrorsTellWhatFailedAndWhatToDo() {
        QFETCH(int, code);
        QFETCH(QString, start);
        QFETCH(bool, connection);
        const QString server = QStringLiteral("Access denied for user 'x'@'127.0.0.1'");
        const DbError e(server, code);
        const QString text = error_report::text(e);
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\n\n详细信息：") + server), qPrintable(text));
        QCOMPARE(error_report::isConnectionFailure(e), connection);
    }

    void otherErrorsAndFileServerAnswers() {
        // The program's own errors are already sentences for the user.
        const DeployError own("无法复制程序文件到 /x");
        QCOMPARE(error_report::text(own), QStringLiteral("无法复制程序文件到 /x"));
        const std::runtime_error foreign("bad thing");
        QVERIFY(error_report::text(foreign).startsWith(QStringLiteral("出现了意外的错误")));
        QVERIFY(error_report::text(foreign).endsWith(QStringLiteral("\n\n详细信息：bad thing")));

        // A file-server answer keeps "失败：" and the reason; a server's text gets what to do.
        QCOMPARE(error_report::fileServerText(QStringLiteral("上传失败"),
                                              QStringLiteral("要上传的文件不存在")),
                 QStringLiteral("上传失败：要上传的文件不存在"));
        const QString wrapped = error_report::fileServerText(
            QStringLiteral("下载新版本失败"), QStringLiteral("Cannot connect to database"));
        QVERIFY2(wrapped.startsWith(QStringLiteral("下载新版本失败：文件服务器没有完成这项操作。")),
                 qPrintable(wrapped));
        QVERIFY(wrapped.contains(QStringLiteral("连接设置…")));
        QVERIFY(wrapped.endsWith(QStringLiteral("\n\n详细信息：Cannot connect to database")));
    }
};

TESSMARK_APP_TEST_MAIN(TestStart)
#include "test_start.moc"
