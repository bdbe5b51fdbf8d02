// Version order, the command line and path joining.
#include "build_info.h"
#include "command_line.h"
#include "simple_install.h"
#include "upgrade.h"

#include "deploy_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(BuildInfo, TargetAndTimeHaveTheirFormat) {
    EXPECT_STREQ(BuildTarget, "LINUX64");
    const QString t = QString::fromLatin1(BuildTime);
    EXPECT_EQ(t.size(), 19);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                    .match(t)
                    .hasMatch())
        << t.toStdString();
}

struct VersionCase {
    const char* stored;
    const char* current;
    bool newer;
};

TEST(VersionOrder, ComparesAsByteStrings) {
    const VersionCase cases[] = {
        {"2023-09-04 10:30:12", "2023-09-04 10:30:11", true},  // one second later
        {"2023-09-04 10:30:11", "2023-09-04 10:30:11", false}, // the same build
        {"2023-09-04 10:30:10", "2023-09-04 10:30:11", false}, // older
        {"2024-01-01 00:00:00", "2023-12-31 23:59:59", true},
        {"2023-9-4", "2023-09-04 10:30:11", true}, // textual: '9' > '0'
        {"", "2023-09-04 10:30:11", false},        // no entry is never newer
        {"", "", false},
        {"a", "", true},                                       // anything beats an empty build
        {"2023-09-04 10:30:11x", "2023-09-04 10:30:11", true}, // the longer of a prefix pair
        {"2023-09-04", "2023-09-04 10:30:11", false},          // a prefix is smaller
        {"Z", "a", false},                                     // case-sensitive byte order
        {"é", "z", true},                                      // UTF-8 bytes are unsigned
        {"\xef\xbd\x81", "\xf0\x9f\x98\x80", false},           // U+FF41 < U+1F600 in bytes
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.stored), QString::fromUtf8(c.current)),
                  c.newer)
            << '"' << c.stored << "\" vs \"" << c.current << '"';
}

struct ParamsCase {
    int first;
    int last;
    QStringList expected;
};

TEST(GetParams, SlicesAndNormalisesIndices) {
    // N = 4 parameters after the executable.
    const QStringList args{"/opt/t/tool", "-u", "/old/tool", "--admin", "x y"};
    const ParamsCase cases[] = {
        {0, INT_MAX, args},
        {0, 0, {"/opt/t/tool"}},
        {-1, -1, {"x y"}},
        {5, 2, {}},
        {3, INT_MAX, {"--admin", "x y"}},
        {1, 2, {"-u", "/old/tool"}},
        {-2, -1, {"--admin", "x y"}},
        {-100, 1, {"/opt/t/tool", "-u"}}, // still negative: clamped to 0
        {4, 100, {"x y"}},
        {5, INT_MAX, {}}, // beyond N
        {2, -3, {"/old/tool"}},
        {INT_MIN, INT_MAX, args},
    };
    for (const ParamsCase& c : cases)
        EXPECT_EQ(GetParams(args, c.first, c.last), c.expected)
            << "GetParams(" << c.first << ", " << c.last << ")";
}

TEST(GetParams, OnlyTheExecutable) {
    const QStringList args{"/opt/t/tool"};
    EXPECT_EQ(GetParams(args, 0, INT_MAX), args);
    EXPECT_EQ(GetParams(args, -1, -1), args); // -1 + N + 1 = 0
    EXPECT_TRUE(GetParams(args, 1, INT_MAX).isEmpty());
    EXPECT_TRUE(GetParams(QStringList{}, 0, INT_MAX).isEmpty());
}

struct OptionCase {
    QStringList params; // parameters 1..N
    const char* name;
    bool present;
};

TEST(CommandLine, OptionTest) {
    const OptionCase cases[] = {
        {{"-u"}, "u", true},
        {{"--u"}, "u", true},
        {{"---u"}, "u", false},
        {{"-U"}, "u", false},
        {{"u"}, "u", false},
        {{"-admin"}, "admin", true},
        {{"--admin"}, "admin", true},
        {{"-Admin"}, "admin", false},
        {{"--admin=yes"}, "admin", true},
        {{"-admin=yes"}, "admin", false}, // only the two-hyphen form drops a value
        {{"--admin=x=y"}, "admin", true},
        {{"/x", "y", "--admin"}, "admin", true}, // any position
        {{"-ad"}, "admin", false},
        {{"--"}, "u", false},
        {{}, "u", false},
    };
    for (const OptionCase& c : cases)
        EXPECT_EQ(hasOption(QStringList{"/opt/t/tool"} + c.params, QString::fromUtf8(c.name)),
                  c.present)
            << c.params.join(' ').toStdString() << " ? " << c.name;
    // Parameter 0 is the executable, never an option.
    EXPECT_FALSE(hasOption(QStringList{"-u"}, QStringLiteral("u")));
}

TEST(CommandLine, HandOverKeepsEveryParameter) {
    const char* argv[] = {"tool", "--admin", "-style", "fusion", "", "a b"};
    captureArguments(6, const_cast<char**>(argv));
    const QStringList params = handOverParams();
    ASSERT_EQ(params.size(), 7);
    EXPECT_EQ(params[0], "-u");
    EXPECT_EQ(params[1], QCoreApplication::applicationFilePath()); // full path, not argv[0]
    EXPECT_EQ(params.mid(2), (QStringList{"--admin", "-style", "fusion", "", "a b"}));
    captureArguments(0, nullptr);
}

TEST(Paths, JoinPath) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinPath("", "Tessmark.desktop"), "Tessmark.desktop"); // relative to the cwd
}

TEST(Paths, DownloadDestinationFollowsTempThenTmp) {
    const QByteArray oldTemp = qgetenv("TEMP"), oldTmp = qgetenv("TMP");
    qputenv("TEMP", "/t1");
    qputenv("TMP", "/t2");
    EXPECT_EQ(downloadDestination("/opt/x/tool"), "/t1/tool");
    qputenv("TEMP", "");
    EXPECT_EQ(downloadDestination("/opt/x/tool"), "/t2/tool");
    qputenv("TMP", "");
    EXPECT_EQ(downloadDestination("/opt/x/tool"), joinPath(QDir::tempPath(), "tool"));
    // A program that runs from the temporary folder never downloads over itself.
    QTemporaryDir temp;
    QFile self(temp.filePath("tool"));
    ASSERT_TRUE(self.open(QIODevice::WriteOnly));
    self.close();
    qputenv("TEMP", temp.path().toUtf8());
    EXPECT_EQ(downloadDestination(temp.filePath("tool")),
              joinPath(temp.filePath("tessmark-update"), "tool"));
    EXPECT_TRUE(QFileInfo(temp.filePath("tessmark-update")).isDir());
    qputenv("TEMP", oldTemp);
    qputenv("TMP", oldTmp);
}

TEST(Paths, PerUserFolders) {
    QTemporaryDir dir;
    deploy_test::isolateHome(dir);
    const QString data = dir.path() + "/home/.local/share/";
    EXPECT_EQ(perUserDataFolder(), data + "Brevant/Tessmark/");
    EXPECT_TRUE(QFileInfo(data + "Brevant/Tessmark").isDir());
    EXPECT_EQ(defaultInstallPath("/opt/x/tool"), data + "Brevant/Tessmark/tool");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::LocalAppData), data);
    // The desktop folder counts only when it exists.
    EXPECT_EQ(GetDesktopDir(), QString());
    QDir().mkpath(dir.path() + "/home/Desktop");
    EXPECT_EQ(GetDesktopDir(), dir.path() + "/home/Desktop/");
}

} // namespace
