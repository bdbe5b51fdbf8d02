#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

// Points the settings at a private folder and clears the overrides for one test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        // No system-wide file of the machine running the tests.
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/no-system").toUtf8());
        for (const char* v : kVars)
            qunsetenv(v);
    }
    void writeFile(const QByteArray& text) {
        QDir().mkpath(dir.path() + "/Brevant");
        QFile f(settings::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static constexpr const char* kVars[] = {
        "TESSMARK_DB_HOST",     "TESSMARK_DB_PORT",    "TESSMARK_DB_USER",
        "TESSMARK_DB_PASSWORD", "TESSMARK_FS_PORT",    "TESSMARK_FS_USER",
        "TESSMARK_FS_PASSWORD", "TESSMARK_PUBLIC_KEY", "TESSMARK_PRIVATE_KEY_FILE"};
    QTemporaryDir dir;
};

TEST_F(SettingsTest, SavedFileIsPrivateAndReadsBack) {
    AppSettings s;
    s.dbHost = "db.mill";
    s.dbPort = 3307;
    s.dbPassword = "p@ss word";
    s.fsPassword = "fs;secret";
    s.publicKey = "-----BEGIN PUBLIC KEY-----\nABC=\n-----END PUBLIC KEY-----\n";
    settings::save(s);
    const QFile::Permissions p = QFile(settings::filePath()).permissions();
    EXPECT_TRUE(p.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther))
        << "the file holds passwords: mode 0600";
    const AppSettings back = settings::load();
    EXPECT_EQ(back.dbHost, "db.mill");
    EXPECT_EQ(back.dbPort, 3307);
    EXPECT_EQ(back.dbPassword, "p@ss word");
    EXPECT_EQ(back.fsPassword, "fs;secret");
    EXPECT_EQ(back.publicKey, s.publicKey);
}

TEST_F(SettingsTest, EnvironmentOverridesTheFile) {
    writeFile("[database]\nhost=filehost\nuser=fileuser\n");
    qputenv("TESSMARK_DB_HOST", "envhost");
    qputenv("TESSMARK_FS_PORT", "43999");
    const AppSettings s = settings::load();
    EXPECT_EQ(s.dbHost, "envhost");
    EXPECT_EQ(s.dbUser, "fileuser");
    EXPECT_EQ(s.fsPort, 43999);
}

// An administrator sets host, ports, users and the trusted key once for every account; each
// user's own file goes over it, and passwords come only from the user's file or the
// environment (the system-wide file is readable by everyone).
TEST_F(SettingsTest, SystemWideFilesUnderTheUsersFile) {
    const auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QString first = dir.path() + "/xdg-first";
    const QString second = dir.path() + "/xdg-second";
    qputenv("XDG_CONFIG_DIRS", (first + ":" + second).toUtf8());
    EXPECT_EQ(settings::systemFilePaths(),
              (QStringList{first + "/Brevant/Tessmark.conf", second + "/Brevant/Tessmark.conf"}));
    write(second + "/Brevant/Tessmark.conf",
          "[database]\nhost=second\nport=4000\nuser=mill\npassword=leaked\n"
          "[fileserver]\nport=4001\nuser=files\npassword=leaked-too\n"
          "[signing]\npublic_key=/etc/tessmark/signing.pub.pem\n");
    write(first + "/Brevant/Tessmark.conf", "[database]\nhost=first\n");
    AppSettings s = settings::load();
    EXPECT_EQ(s.dbHost, "first"); // the first folder of XDG_CONFIG_DIRS wins
    EXPECT_EQ(s.dbPort, 4000);
    EXPECT_EQ(s.dbUser, "mill");
    EXPECT_EQ(s.fsPort, 4001);
    EXPECT_EQ(s.fsUser, "files");
    EXPECT_EQ(s.publicKey, "/etc/tessmark/signing.pub.pem");
    EXPECT_EQ(s.dbPassword, "") << "no password from a file every account can read";
    EXPECT_EQ(s.fsPassword, "");

    writeFile("[database]\nuser=me\npassword=mine\n[fileserver]\npassword=fs-mine\n");
    qputenv("TESSMARK_DB_HOST", "from-env");
    s = settings::load();
    EXPECT_EQ(s.dbHost, "from-env");
    EXPECT_EQ(s.dbUser, "me");
    EXPECT_EQ(s.dbPort, 4000);
    EXPECT_EQ(s.dbPassword, "mine");
    EXPECT_EQ(s.fsPassword, "fs-mine");
}

TEST_F(SettingsTest, BadPortsKeepTheDefaults) {
    for (const char* port : {"70000", "0", "abc", "-1", ""}) {
        SCOPED_TRACE(port);
        writeFile(QByteArray("[database]\nport=") + port + "\n[fileserver]\nport=" + port + "\n");
        qputenv("TESSMARK_DB_PORT", port);
        const AppSettings s = settings::load();
        EXPECT_EQ(s.dbPort, 63306);
        EXPECT_EQ(s.fsPort, 33306);
    }
}

// The database host: one server as it always was, or the nodes of a cluster.
TEST(DatabaseHosts, ParsesServersAndPorts) {
    using E = std::vector<DbEndpoint>;
    const struct {
        const char* text;
        E want;
    } cases[] = {
        {"127.0.0.1", {{"127.0.0.1", 63306}}},
        {"db.mill", {{"db.mill", 63306}}},
        {"", {{"", 63306}}},
        {"db.mill:3307", {{"db.mill", 3307}}},
        {"::1", {{"::1", 63306}}}, // a bare IPv6 address, as a single host always could be
        {"[::1]:3307", {{"::1", 3307}}},
        {"[fe80::1]", {{"fe80::1", 63306}}},
        {"127.0.0.1:3307,127.0.0.1:3308,127.0.0.1:3309",
         {{"127.0.0.1", 3307}, {"127.0.0.1", 3308}, {"127.0.0.1", 3309}}},
        {" db1 , db2:4000 ", {{"db1", 63306}, {"db2", 4000}}},
        {"数据库一:3307,[::1]:3308", {{"数据库一", 3307}, {"::1", 3308}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_EQ(settings::parseHosts(QString::fromUtf8(c.text), 63306, &error), c.want);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

TEST(DatabaseHosts, MalformedListsAreRefusedNamingTheEntry) {
    const struct {
        const char* text;
        const char* named; // what the message must quote
    } cases[] = {
        {"db1,,db2", "empty"},      {"db1,", "empty"},          {",", "empty"},
        {"db1:0", "db1:0"},         {"db1:70000", "db1:70000"}, {"db1:", "db1:"},
        {"db1:abc,db2", "db1:abc"}, {":3307", ":3307"},         {"[::1", "[::1"},
        {"[::1]x", "[::1]x"},       {"[]:3307", "[]:3307"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_TRUE(settings::parseHosts(QString::fromUtf8(c.text), 63306, &error).empty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
    }
}

TEST(DatabaseHosts, EndpointTextBracketsIPv6) {
    EXPECT_EQ(settings::endpointText({"db1", 3307}), "db1:3307");
    EXPECT_EQ(settings::endpointText({"::1", 3307}), "[::1]:3307");
}

// A list written by hand in the file, without quotes, is what QSettings reads as a list; a list
// saved by the program reads back the same.
TEST_F(SettingsTest, HostListsInTheFileReadBackWhole) {
    writeFile("[database]\nhost=127.0.0.1:3307, 127.0.0.1:3308\n");
    EXPECT_EQ(settings::parseHosts(settings::load().dbHost, 1, nullptr),
              (std::vector<DbEndpoint>{{"127.0.0.1", 3307}, {"127.0.0.1", 3308}}));
    AppSettings s;
    s.dbHost = "db1:3307,db2:3307";
    settings::save(s);
    EXPECT_EQ(settings::load().dbHost, "db1:3307,db2:3307");
}

} // namespace
