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
#include <iostream>
#include <tuple>
#include <unistd.h>

using namespace tessmark;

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

// Restores the variables a test changes.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* n : names)
            saved_.emplace_back(n, qEnvironmentVariableIsSet(n), qgetenv(n));
    }
    ~SavedEnvironment() {
        for (const auto& [name, set, value] : saved_) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

const char* const kDownloadVariables[] = {"TEMP", "TMP", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};

void pointDownloadsAt(const QString& temp, const QString& tmp, const QString& runtime,
                      const QString& cache) {
    const QString values[] = {temp, tmp, runtime, cache};
    for (int i = 0; i < 4; ++i) {
        if (values[i].isEmpty())
            qunsetenv(kDownloadVariables[i]);
        else
            qputenv(kDownloadVariables[i], values[i].toUtf8());
    }
}

QString ownFolderName() {
    return QStringLiteral("tessmark-update-%1").arg(::geteuid());
}

TEST(Paths, DownloadsGoIntoAPrivateFolderOfTheUser) {
    SavedEnvironment env{"TEMP", "TMP", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
    QTemporaryDir dir;
    const QString d = dir.path();
    // A cache setting that cannot hold a folder (a file), so the later candidates are reached.
    QFile unusable(d + "/not-a-folder");
    ASSERT_TRUE(unusable.open(QIODevice::WriteOnly));
    unusable.close();
    struct Case {
        const char* what;
        QString temp, tmp, runtime, cache, base;
    };
    // The user's own folders first; a shared temporary folder only when they cannot be used.
    const Case cases[] = {
        {"the runtime folder first", d + "/t1", d + "/t2", d + "/run", d + "/cache", d + "/run"},
        {"then the cache folder", d + "/t1", d + "/t2", "", d + "/cache", d + "/cache"},
        {"then TEMP", d + "/t1", d + "/t2", "", unusable.fileName(), d + "/t1"},
        {"then TMP", "", d + "/t2", "", unusable.fileName(), d + "/t2"},
    };
    // A folder of ours that was opened to others is made private again.
    pointDownloadsAt("", "", d + "/t1", "");
    const QString folder = joinPath(d + "/t1", ownFolderName());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    QString error;
    EXPECT_EQ(privateDownloadFolder(error), folder);
    EXPECT_FALSE(QFileInfo(folder).permissions() & QFileDevice::ReadOther);

    // A program that runs from the download folder never downloads over itself.
    QFile self(joinPath(folder, "tool"));
    ASSERT_TRUE(self.open(QIODevice::WriteOnly));
    self.close();
    EXPECT_EQ(downloadDestination(error, self.fileName()), joinPath(folder, "next/tool"));
    EXPECT_TRUE(QFileInfo(joinPath(folder, "next")).isDir());
}

TEST(Paths, ADownloadFolderThatIsNotOursIsPassedOver) {
    SavedEnvironment env{"TEMP", "TMP", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR"};
    QTemporaryDir dir;
    const QString base = dir.filePath("shared");
    const QString victim = dir.filePath("victim");
    const QString own = dir.filePath("own-cache");
    QDir().mkpath(base);
    QDir().mkpath(victim);
    const QString folder = joinPath(base, ownFolderName());

    struct Case {
        const char* what;
        std::function<bool()> plant; // false: skip (needs root)
        const char* reason;
    };
    const Case cases[] = {
        {"a planted link", [&] { return QFile::link(victim, folder); }, "符号链接"},
        {"a file",
         [&] {
             QFile f(folder);
             return f.open(QIODevice::WriteOnly);
         },
         "不是文件夹"},
        {"another user's folder",
         [&] {
             return ::geteuid() == 0 && QDir().mkdir(folder) &&
                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         "另一个用户"},
    };
    for (const Case& c : cases) {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (!c.plant()) {
            std::cout << "skipped (needs root): " << c.what << '\n';
            continue;
        }
        // Only the shared folder to choose from: refused, naming why.
        pointDownloadsAt(base, "", "", base);
        qputenv("TMPDIR", base.toUtf8());
        QString error;
        EXPECT_EQ(downloadDestination(error, "/opt/x/tool"), QString()) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << error.toStdString();
        EXPECT_TRUE(QDir(victim).isEmpty()) << c.what;
        // A folder of the user's own as well: what was planted blocks nothing.
        pointDownloadsAt(base, "", "", own);
        EXPECT_EQ(downloadDestination(error, "/opt/x/tool"),
                  joinPath(joinPath(own, ownFolderName()), "tool"))
            << c.what << ": " << error.toStdString();
        EXPECT_TRUE(QDir(victim).isEmpty()) << c.what;
    }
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
