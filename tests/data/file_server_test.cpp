#include "file_server.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>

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
    EXPECT_EQ(store.GetVersion("C:\\Apps\\tessmark", "LINUX64"), "2026-12-16 10:00:00");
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

TEST(FileServerUnreachable, EverythingAnswersFalseAndTheWorkerKeepsTrying) {
    AppSettings s = sandbox::appSettings();
    s.fsPort = 1; // nothing listens there
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    writeFile(path, "data");
    {
        TFileServerManager store(s);
        QString error;
        EXPECT_FALSE(store.Upload(path, "LINUX64", "1", "", "", error, {}));
        EXPECT_TRUE(error.contains("software_lib")) << error.toStdString();
        EXPECT_FALSE(error.contains(s.fsPassword)) << error.toStdString();
        EXPECT_FALSE(store.Download(dir.filePath("g.bin"), "LINUX64", error, {}));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("g.bin")));
        QThread::msleep(300);
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_EQ(store.GetVersion("f.bin", "LINUX64"), "");
    } // destruction does not hang on the unreachable server
}

} // namespace
