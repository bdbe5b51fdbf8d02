#include "file_server.h"
#include "sandbox.h"
#include "smart_db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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
    QThread::msleep(600); // a few failed refreshes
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
