#include "file_server.h"
#include "sandbox.h"
#include "smart_db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

// The server goes away and comes back between two operations of one long-lived connection
// (the main window keeps its template connection for hours).
TEST(ServerRestart, TemplateOperationsGoOnAfterARestart) {
    sandbox::Admin().exec("DELETE FROM smart_production.print_template");
    TSmartDB db{sandbox::appSettings()};
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("before"), QByteArray("1"),
                                     QString(), false, false);
    ASSERT_GT(id, 0);

    sandbox::control("stop");
    sandbox::control("start");

    TemplateList list;
    ASSERT_NO_THROW(db.LoadTemplateList(list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_GT(db.AddTemplate(QStringLiteral("g"), QStringLiteral("after"), QByteArray("2"),
                             QString(), false, false),
              0);

    sandbox::control("stop");
    sandbox::control("start");
    EXPECT_TRUE(db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("before"),
                                  QByteArray("changed"), QString(), true));
    EXPECT_EQ(TSmartDB(sandbox::appSettings()).GetContent(id), QByteArray("changed"));
}

// `sandbox-db start` on a running sandbox takes the passwords of the current settings, so a
// program started with new settings is not refused.
TEST(ServerRestart, StartOnARunningSandboxTakesTheCurrentPasswords) {
    const AppSettings before = sandbox::appSettings();
    AppSettings changed = before;
    changed.dbPassword = QStringLiteral("N3w-Passw0rd-%1").arg(QCoreApplication::applicationPid());
    sandbox::control("start", {{QStringLiteral("TESSMARK_DB_PASSWORD"), changed.dbPassword}});
    {
        TSmartDB db{changed};
        TemplateList list;
        EXPECT_NO_THROW(db.LoadTemplateList(list));
    }
    sandbox::control("start"); // back to the settings of the test run
    TSmartDB db{before};
    TemplateList list;
    EXPECT_NO_THROW(db.LoadTemplateList(list));
}

TEST(ServerRestart, FileStoreAnswersFromItsCacheWhileTheServerIsDown) {
    {
        sandbox::Admin admin;
        admin.exec("DELETE FROM software_lib.file_data");
        admin.exec("DELETE FROM software_lib.files");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("tessmark");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("build");
    }
    auto store = std::make_unique<TFileServerManager>(sandbox::appSettings(), 200);
    QString error;
    ASSERT_TRUE(store->Upload(path, "LINUX64", "v9", "", "", error, {})) << error.toStdString();
    store->RequestRefresh();
    for (int i = 0; i < 200 && store->GetVersion("tessmark", "LINUX64") != "v9"; ++i)
        QThread::msleep(20);
    ASSERT_EQ(store->GetVersion("tessmark", "LINUX64"), "v9");

    sandbox::control("stop");
    // A refresh that fails after the server went away leaves the cache as it was.
    const int failures = store->refreshState().failures;
    store->RequestRefresh();
    for (int i = 0; i < 500 && store->refreshState().failures == failures; ++i)
        QThread::msleep(20);
    ASSERT_GT(store->refreshState().failures, failures);
    EXPECT_EQ(store->GetVersion("tessmark", "LINUX64"), "v9");
    EXPECT_FALSE(store->Upload(path, "LINUX64", "v10", "", "", error, {}));
    EXPECT_FALSE(error.isEmpty());
    store.reset(); // must not hang while the server is down
    sandbox::control("start");

    TFileServerManager again(sandbox::appSettings());
    ASSERT_TRUE(again.Download(dir.filePath("tessmark"), "LINUX64", error, {}))
        << error.toStdString();
}

} // namespace
