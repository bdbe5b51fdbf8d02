#include "file_server.h"
#include "qt_print.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

constexpr qint64 MiB = TFileServerManager::ChunkSize;

QByteArray pattern(qint64 size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    auto* words = reinterpret_cast<quint32*>(data.data());
    gen.fillRange(words, size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        data[i] = char(gen.generate());
    return data;
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        admin.exec("DELETE FROM software_lib.file_data");
        admin.exec("DELETE FROM software_lib.files");
        ASSERT_TRUE(up.isValid());
        ASSERT_TRUE(down.isValid());
    }
    int parts(const QString& name) {
        return admin
            .scalar(QStringLiteral("SELECT COUNT(*) FROM software_lib.file_data D JOIN "
                                   "software_lib.files F ON F.fid=D.fid WHERE F.fname='%1'")
                        .arg(name))
            .toInt();
    }

    sandbox::Admin admin;
    QTemporaryDir up, down;
    TFileServerManager store{sandbox::appSettings()};
};

TEST_F(FileServerTest, FilesRoundTripByteForByteInWholeParts) {
    struct Size {
        qint64 bytes;
        int parts;
    };
    for (const Size s :
         {Size{0, 0}, Size{1, 1}, Size{MiB, 1}, Size{MiB + 1, 2}, Size{64 * MiB, 64}}) {
        SCOPED_TRACE(s.bytes);
        const QString name = QStringLiteral("file-%1.bin").arg(s.bytes);
        const QByteArray data = pattern(s.bytes, quint32(s.bytes));
        writeFile(up.filePath(name), data);
        QString error = "stale";
        ASSERT_TRUE(store.Upload(up.filePath(name), "LINUX64", "v1", "Tessmark", "", error, {}))
            << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(parts(name), s.parts);

        error = "stale";
        ASSERT_TRUE(store.Download(down.filePath(name), "LINUX64", error, {}))
            << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(readFile(down.filePath(name)) == data);
        EXPECT_FALSE(QFile::exists(down.filePath(name) + ".part"));
    }
}

TEST_F(FileServerTest, ProgressSequencesAreExact) {
    struct Case {
        qint64 bytes;
        std::vector<int> upload, download;
    };
    const Case cases[] = {
        {0, {0, 1, 2, -1}, {0, 100, -1}},
        {MiB, {0, 1, 2, 2, -1}, {0, 50, 100, -1}},
        // 2.5 MiB: parts start at 0, 1 and 2 MiB of 2.5 -> 2, 41, 80.
        {MiB * 5 / 2, {0, 1, 2, 2, 41, 80, -1}, {0, 25, 50, 75, 100, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString name = QStringLiteral("p%1.bin").arg(c.bytes);
        writeFile(up.filePath(name), pattern(c.bytes, 7));
        std::vector<int> seen;
        QString error;
        // No title and no note: null texts, stored as empty ones.
        ASSERT_TRUE(store.Upload(up.filePath(name), "LINUX64", "1", QString(), QString(), error,
                                 [&](int p) { seen.push_back(p); }))
            << error.toStdString();
        EXPECT_EQ(seen, c.upload);
        seen.clear();
        ASSERT_TRUE(store.Download(down.filePath(name), "LINUX64", error,
                                   [&](int p) { seen.push_back(p); }));
        EXPECT_EQ(seen, c.download);
    }
}

TEST_F(FileServerTest, ReplacingKeepsIdentityTitleAndNote) {
    const QString path = up.filePath("tessmark");
    writeFile(path, pattern(3 * MiB, 1));
    QString error;
    ASSERT_TRUE(
        store.Upload(path, "LINUX64", "2026-01-01 00:00:00", "Tessmark", "first", error, {}));
    const int fid = admin.scalar("SELECT fid FROM software_lib.files").toInt();

    const QByteArray second = pattern(MiB / 2, 2);
    writeFile(path, second);
    ASSERT_TRUE(store.Upload(path, "LINUX64", "2026-02-02 00:00:00", "Other", "second", error, {}));
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM software_lib.files").toInt(), 1);
    EXPECT_EQ(admin.scalar("SELECT fid FROM software_lib.files").toInt(), fid);
    EXPECT_EQ(admin.scalar("SELECT app_title FROM software_lib.files").toString(), "Tessmark");
    EXPECT_EQ(admin.scalar("SELECT fnote FROM software_lib.files").toString(), "first");
    EXPECT_EQ(admin.scalar("SELECT fversion FROM software_lib.files").toString(),
              "2026-02-02 00:00:00");
    EXPECT_EQ(parts("tessmark"), 1);
    ASSERT_TRUE(store.Download(down.filePath("tessmark"), "LINUX64", error, {}));
    EXPECT_TRUE(readFile(down.filePath("tessmark")) == second);
}

TEST_F(FileServerTest, MissingFilesAreRefusedWithoutSideEffects) {
    QString error;
    std::vector<int> seen;
    EXPECT_FALSE(store.Upload(up.filePath("nope"), "LINUX64", "1", "", "", error,
                              [&](int p) { seen.push_back(p); }));
    EXPECT_EQ(error, QStringLiteral("要上传的文件不存在"));
    EXPECT_TRUE(seen.empty());

    EXPECT_FALSE(store.Download(down.filePath("absent.run"), "Linux", error, {}));
    EXPECT_TRUE(error.contains("absent.run")) << error.toStdString();
    EXPECT_TRUE(error.contains("Linux")) << error.toStdString();
    EXPECT_TRUE(QDir(down.path()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(FileServerTest, BrokenDownloadLeavesTheOldFileAlone) {
    writeFile(up.filePath("app"), pattern(3 * MiB, 3));
    QString error;
    ASSERT_TRUE(store.Upload(up.filePath("app"), "LINUX64", "1", "", "", error, {}));
    admin.exec("DELETE FROM software_lib.file_data WHERE part_no=1");
    writeFile(down.filePath("app"), "old build");

    std::vector<int> seen;
    EXPECT_FALSE(
        store.Download(down.filePath("app"), "LINUX64", error, [&](int p) { seen.push_back(p); }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(down.filePath("app")), QByteArray("old build"));
    EXPECT_FALSE(QFile::exists(down.filePath("app.part")));
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), -1) == seen.end());
}

TEST_F(FileServerTest, VersionsComeFromTheCache) {
    writeFile(up.filePath("tessmark"), "x");
    QString error;
    ASSERT_TRUE(
        store.Upload(up.filePath("tessmark"), "LINUX64", "2026-12-16 10:00:00", "", "", error, {}));
    store.RequestRefresh();
    ASSERT_TRUE(
        waitFor([&] { return store.GetVersion("tessmark", "LINUX64") == "2026-12-16 10:00:00"; }));
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.GetVersion("/opt/some folder/tessmark", "LINUX64"), "2026-12-16 10:00:00");
    // A backslash belongs to the file name here; it separates nothing.
    EXPECT_EQ(store.GetVersion("C:\\Apps\\tessmark", "LINUX64"), "");
    EXPECT_EQ(store.GetVersion("Tessmark", "LINUX64"), "");
    EXPECT_EQ(store.GetVersion("tessmark", "linux64"), "");
    EXPECT_EQ(store.GetVersion("tessmark", "Linux"), "");

    // The cache changes only at a refresh.
    admin.exec("UPDATE software_lib.files SET fversion='2027-01-01 00:00:00'");
    EXPECT_EQ(store.GetVersion("tessmark", "LINUX64"), "2026-12-16 10:00:00");
    store.RequestRefresh();
    EXPECT_TRUE(
        waitFor([&] { return store.GetVersion("tessmark", "LINUX64") == "2027-01-01 00:00:00"; }));
}

// A local file "a\b" is stored as "a\b", not as "b".
TEST_F(FileServerTest, BackslashIsPartOfTheFileName) {
    const QString name = QStringLiteral("a\\b");
    writeFile(up.filePath(name), "content");
    QString error;
    ASSERT_TRUE(store.Upload(up.filePath(name), "LINUX64", "v1", "", "", error, {}))
        << error.toStdString();
    EXPECT_EQ(admin.scalar("SELECT fname FROM software_lib.files").toString(), name);
    ASSERT_TRUE(store.Download(down.filePath(name), "LINUX64", error, {})) << error.toStdString();
    EXPECT_EQ(readFile(down.filePath(name)), QByteArray("content"));
    EXPECT_FALSE(QFile::exists(down.filePath("b")));
    store.RequestRefresh();
    ASSERT_TRUE(waitFor([&] { return store.GetVersion(up.filePath(name), "LINUX64") == "v1"; }));
    EXPECT_EQ(store.GetVersion("b", "LINUX64"), "");
}

// A link planted where the download writes is never followed: its target stays as it was.
TEST_F(FileServerTest, DownloadNeverWritesThroughALink) {
    writeFile(up.filePath("tool"), "the build");
    QString error;
    ASSERT_TRUE(store.Upload(up.filePath("tool"), "LINUX64", "v1", "", "", error, {}));
    const QString victim = down.filePath("victim");
    for (const char* planted : {"tool.part", "tool"}) {
        SCOPED_TRACE(planted);
        writeFile(victim, "precious");
        QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(down.filePath("tool"));
        ASSERT_TRUE(QFile::link(victim, down.filePath(QString::fromLatin1(planted))));
        ASSERT_TRUE(store.Download(down.filePath("tool"), "LINUX64", error, {}))
            << error.toStdString();
        EXPECT_EQ(readFile(victim), QByteArray("precious"));
        EXPECT_FALSE(QFileInfo(victim).isExecutable());
        EXPECT_FALSE(QFileInfo(down.filePath("tool")).isSymLink());
        EXPECT_EQ(readFile(down.filePath("tool")), QByteArray("the build"));
        EXPECT_FALSE(QFileInfo::exists(down.filePath("tool.part")));
    }
}

// Files stored together are stored all or none: a failure at the second leaves the first as it
// was too.
TEST_F(FileServerTest, UploadAllIsOneTransaction) {
    writeFile(up.filePath("app"), "old build");
    writeFile(up.filePath("app.sig"), "old signature");
    QString error;
    ASSERT_TRUE(store.UploadAll({up.filePath("app"), up.filePath("app.sig")}, "LINUX64", "v1", "t",
                                {"", "签名"}, error, {}))
        << error.toStdString();
    EXPECT_EQ(admin.scalar("SELECT fnote FROM software_lib.files WHERE fname='app.sig'").toString(),
              QStringLiteral("签名"));

    // The server refuses the second file's row: the publication fails between the two.
    admin.exec("CREATE TRIGGER software_lib.refuse_sig BEFORE UPDATE ON software_lib.files "
               "FOR EACH ROW BEGIN IF NEW.fname LIKE '%.sig' THEN SIGNAL SQLSTATE '45000' "
               "SET MESSAGE_TEXT = 'refused for the test'; END IF; END");
    const auto drop = qScopeGuard([&] { admin.exec("DROP TRIGGER software_lib.refuse_sig"); });
    writeFile(up.filePath("app"), "new build");
    writeFile(up.filePath("app.sig"), "new signature");
    std::vector<int> seen;
    EXPECT_FALSE(store.UploadAll({up.filePath("app"), up.filePath("app.sig")}, "LINUX64", "v2", "t",
                                 {"", "签名"}, error, [&](int p) { seen.push_back(p); }));
    EXPECT_TRUE(error.contains("refused for the test")) << error.toStdString();
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), -1) == seen.end());
    ASSERT_TRUE(
        store.DownloadAll({down.filePath("app"), down.filePath("app.sig")}, "LINUX64", error, {}))
        << error.toStdString();
    EXPECT_EQ(readFile(down.filePath("app")), QByteArray("old build"));
    EXPECT_EQ(readFile(down.filePath("app.sig")), QByteArray("old signature"));
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM software_lib.files WHERE fversion='v1'").toInt(),
              2);
}

// Files read together come from one state of the server, even when a publication commits in
// the middle of the download.
TEST_F(FileServerTest, DownloadAllReadsOneStateOfTheServer) {
    writeFile(up.filePath("app"), pattern(3 * MiB, 11));
    writeFile(up.filePath("app.sig"), "signature 1");
    QString error;
    ASSERT_TRUE(store.UploadAll({up.filePath("app"), up.filePath("app.sig")}, "LINUX64", "v1", "",
                                {}, error, {}));
    const QByteArray first = readFile(up.filePath("app"));
    bool published = false;
    const auto publishMeanwhile = [&](int p) {
        if (p <= 0 || published)
            return;
        published = true;
        writeFile(up.filePath("app"), pattern(2 * MiB, 12));
        writeFile(up.filePath("app.sig"), "signature 2");
        QString e;
        EXPECT_TRUE(store.UploadAll({up.filePath("app"), up.filePath("app.sig")}, "LINUX64", "v2",
                                    "", {}, e, {}))
            << e.toStdString();
    };
    ASSERT_TRUE(store.DownloadAll({down.filePath("app"), down.filePath("app.sig")}, "LINUX64",
                                  error, publishMeanwhile))
        << error.toStdString();
    ASSERT_TRUE(published);
    EXPECT_TRUE(readFile(down.filePath("app")) == first);
    EXPECT_EQ(readFile(down.filePath("app.sig")), QByteArray("signature 1"));

    // A file the server does not hold is named before anything is transferred.
    int missing = -1;
    EXPECT_FALSE(store.DownloadAll({down.filePath("app"), down.filePath("nothing.sig")}, "LINUX64",
                                   error, {}, &missing));
    EXPECT_EQ(missing, 1);
    EXPECT_TRUE(error.contains("nothing.sig")) << error.toStdString();
}

TEST(FileServerUnreachable, EverythingAnswersFalseAndTheWorkerKeepsTrying) {
    AppSettings s = sandbox::appSettings();
    s.fsPort = 1;                                        // nothing listens there
    s.fsPassword = QStringLiteral("Unreachable-S3cret"); // must not show in any message
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    writeFile(path, "data");
    {
        TFileServerManager store(s);
        QString error;
        EXPECT_FALSE(store.Upload(path, "LINUX64", "1", "", "", error, {}));
        EXPECT_TRUE(error.contains("software_lib")) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("无法连接文件服务器"))) << error.toStdString();
        EXPECT_FALSE(error.contains(s.fsPassword)) << error.toStdString();
        EXPECT_FALSE(store.Download(dir.filePath("g.bin"), "LINUX64", error, {}));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(s.fsPassword)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("g.bin")));
        // The worker tried, failed, and tries again.
        ASSERT_TRUE(waitFor([&] { return store.refreshState().failures >= 2; }));
        const RefreshState state = store.refreshState();
        EXPECT_FALSE(state.loaded);
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_TRUE(state.lastError.contains(QStringLiteral("无法连接文件服务器")))
            << state.lastError.toStdString();
        EXPECT_FALSE(state.lastError.contains(s.fsPassword));
        EXPECT_EQ(store.GetVersion("f.bin", "LINUX64"), "");
    } // destruction does not hang on the unreachable server
}

// A wrong password is tried again after 100 ms, then less and less often up to every 30 s, and
// the normal interval comes back after a success. The worker runs on a clock of the test's.
TEST(FileServerRetry, FailuresBackOffAndASuccessEndsIt) {
    sandbox::Admin admin;
    const QString user = QStringLiteral("tm_backoff_%1").arg(QCoreApplication::applicationPid());
    const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(user);
    admin.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'Right-0ne'").arg(account));
    const auto dropUser = qScopeGuard([&] { admin.exec("DROP USER " + account); });
    admin.exec(QStringLiteral("GRANT SELECT ON software_lib.* TO %1").arg(account));
    AppSettings s = sandbox::appSettings();
    s.fsUser = user;
    s.fsPassword = QStringLiteral("Wr0ng-0ne");

    std::atomic<quint64> now{1000000};
    TFileServerManager store(s, 60000, [&] { return now.load(); });
    // Moves the clock to t and returns what the worker did once it has looked at t.
    const auto at = [&](quint64 t) {
        now = t;
        RefreshState st;
        EXPECT_TRUE(waitFor([&] { return (st = store.refreshState()).lookedAt == t; }))
            << "the worker never looked at " << t;
        return st;
    };
    EXPECT_EQ(at(1000000).attempts, 1); // at once
    quint64 t = 1000000;
    int attempts = 1;
    for (quint64 pause : {100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 30000, 30000}) {
        SCOPED_TRACE(pause);
        EXPECT_EQ(at(t + pause - 1).attempts, attempts) << "tried too early";
        const RefreshState st = at(t + pause);
        EXPECT_EQ(st.attempts, attempts + 1) << "not tried when due";
        EXPECT_EQ(st.failures, st.attempts);
        EXPECT_TRUE(st.lastError.contains("Access denied")) << st.lastError.toStdString();
        EXPECT_FALSE(st.lastError.contains(s.fsPassword));
        t += pause;
        ++attempts;
    }

    // The password becomes right: the next try succeeds and the normal interval is back.
    admin.exec(QStringLiteral("ALTER USER %1 IDENTIFIED BY 'Wr0ng-0ne'").arg(account));
    RefreshState st = at(t + 30000);
    EXPECT_EQ(st.attempts, attempts + 1);
    EXPECT_TRUE(st.loaded);
    EXPECT_TRUE(st.lastError.isEmpty());
    t += 30000;
    EXPECT_EQ(at(t + 59999).attempts, attempts + 1);
    EXPECT_EQ(at(t + 60000).attempts, attempts + 2);
    t += 60000;

    // A new run of failures starts again at 100 ms.
    admin.exec(QStringLiteral("ALTER USER %1 IDENTIFIED BY 'Right-0ne'").arg(account));
    EXPECT_EQ(at(t + 60000).failures, st.failures + 1);
    EXPECT_EQ(at(t + 60099).attempts, attempts + 3);
    EXPECT_EQ(at(t + 60100).attempts, attempts + 4);
}

} // namespace
