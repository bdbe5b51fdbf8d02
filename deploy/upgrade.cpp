#include "upgrade.h"

#include "build_info.h"
#include "command_line.h"
#include "simple_install.h"
#include "verified_download.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#ifdef Q_OS_LINUX
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessmark {

namespace {

// The waits of the upgrade mode keep the splash painted, nothing more: there is no window
// that could take input.
void pause(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 left = std::clamp<qint64>(ms - t.elapsed(), 0, 20);
        QThread::msleep(static_cast<unsigned long>(left));
    }
}

// The database client opens its sockets without close-on-exec, and Qt's startDetached runs no
// child-process hook: mark every descriptor past stdio here, so the started program does not keep
// this process's server sessions open. Harmless for us: we only start programs this way.
void markCloseOnExec() {
#ifdef Q_OS_LINUX
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 have no close_range: one descriptor at a time.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok || fd < 3)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
#endif
}

} // namespace

bool StartProgram(const QString& exe, const QStringList& params) {
    markCloseOnExec();
    // startDetached hands each list element over as one argument, inherits the environment and
    // the working directory and does not wait.
    return QProcess::startDetached(exe, params);
}

TfmSplash::TfmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmSplash"));
    setWindowTitle(QStringLiteral("fmSplash"));
    setFixedSize(466, 130);

    lbPrompt = new QLabel(QStringLiteral("正在升级，请稍候..."), this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setAlignment(Qt::AlignCenter);
    lbPrompt->setAutoFillBackground(true);
    QFont kai;
    // "楷体" on Windows; AR PL UKai (fonts-arphic-ukai) is the Kai face on Debian.
    kai.setFamilies({QStringLiteral("KaiTi"), QStringLiteral("楷体"),
                     QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW")});
    kai.setPixelSize(32);
    lbPrompt->setFont(kai);
    QPalette pal = lbPrompt->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QColor(0x1f, 0x3a, 0x93));
    lbPrompt->setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbPrompt);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfmSplash::setPrompt(const QString& text) {
    lbPrompt->setText(text);
    if (isVisible()) {
        repaint();
        QCoreApplication::processEvents();
    }
}

UpgradeResult performUpgrade(const QStringList& args, TfmSplash& splash,
                             const UpgradeTimings& timings) {
    if (args.size() < 3)
        return UpgradeResult::MissingOldPath;
    const QString self = args[0];
    const QString oldPath = args[2];
    // Run from the temporary folder, the old instance downloaded onto its own path: the new
    // build is already in place, and deleting the old path would delete this very file.
    const QString selfFile = QFileInfo(self).canonicalFilePath();
    const bool inPlace = !selfFile.isEmpty() && selfFile == QFileInfo(oldPath).canonicalFilePath();

    // The old instance is still exiting; its file can go once it has.
    for (int tries = 0; !inPlace && tries < timings.tries && QFileInfo::exists(oldPath); ++tries) {
        pause(timings.pauseMs);
        QFile::remove(oldPath);
    }
    if (!inPlace && QFileInfo::exists(oldPath)) {
        splash.setPrompt(QStringLiteral("无法删除旧程序文件，升级失败"));
        pause(timings.failurePauseMs);
        return UpgradeResult::OldFileKept;
    }
    if (!inPlace && !copyExecutable(self, oldPath)) {
        splash.setPrompt(QStringLiteral("无法复制新程序文件，升级失败"));
        pause(timings.failurePauseMs);
        return UpgradeResult::CopyFailed;
    }
    // The restarted program tells the user what it was upgraded to.
    writeUpgradeMarker(oldPath);
    if (!StartProgram(oldPath, GetParams(args, 3, INT_MAX))) {
        takeUpgradeMarker(oldPath);
        // Not a silent end: the user would wait for a program that never comes.
        splash.setPrompt(QStringLiteral("无法启动新程序，请手动启动"));
        pause(timings.failurePauseMs);
        return UpgradeResult::StartFailed;
    }
    // The downloaded build has done its work: it and its manifest go (a running program's file
    // may be unlinked; the copy now in place is what runs from here on).
    if (!inPlace)
        removeDownload(self);
    return UpgradeResult::Restarted;
}

namespace {

QString upgradeMarkerPath() {
    return joinPath(perUserDataFolder(), QStringLiteral("upgrade-notice"));
}

} // namespace

void writeUpgradeMarker(const QString& installedPath) {
    QSaveFile f(upgradeMarkerPath());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QFileInfo(installedPath).absoluteFilePath().toUtf8() + '\n' +
                QByteArray(BuildTime));
        f.commit();
    }
}

QString takeUpgradeMarker(const QString& exePath) {
    QFile f(upgradeMarkerPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // Another installation of this user (another path) was upgraded: its notice stays for it.
    if (lines.size() != 2 || QString::fromUtf8(lines[0]) != QFileInfo(exePath).absoluteFilePath())
        return {};
    QFile::remove(upgradeMarkerPath());
    return QString::fromUtf8(lines[1]);
}

void RunUpgrade() {
    TfmSplash fmSplash;
    fmSplash.show();
    fmSplash.repaint();
    QCoreApplication::processEvents();
    performUpgrade(programArguments(), fmSplash);
}

namespace {

// "tessmark-update-<uid>" in base, created 0700 and checked to be ours; empty with the reason.
QString ownFolderIn(const QString& base, QString& error) {
#ifdef Q_OS_UNIX
    const QString folder =
        joinPath(base, QStringLiteral("tessmark-update-%1").arg(quint64(::geteuid())));
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(base);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("无法创建下载文件夹 %1：%2").arg(folder, qt_error_string(errno));
        return {};
    }
    // lstat: a link planted under this name is refused, never followed.
    struct stat st {};
    QString why;
    if (::lstat(path.constData(), &st) != 0)
        why = qt_error_string(errno);
    else if (S_ISLNK(st.st_mode))
        why = QStringLiteral("它是一个符号链接");
    else if (!S_ISDIR(st.st_mode))
        why = QStringLiteral("它不是文件夹");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("它属于另一个用户（uid %1）").arg(quint64(st.st_uid));
    else if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        why = qt_error_string(errno);
    if (!why.isEmpty()) {
        error = QStringLiteral("不能使用下载文件夹 %1：%2").arg(folder, why);
        return {};
    }
    return folder;
#else
    const QString folder = joinPath(base, QStringLiteral("tessmark-update"));
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("无法创建下载文件夹 %1").arg(folder);
        return {};
    }
    return folder;
#endif
}

} // namespace

QString privateDownloadFolder(QString& error) {
    error.clear();
    // The user's own folders first: nobody else can create a name in them, so nobody can block
    // or plant a download there. A shared temporary folder is the last resort, and one that
    // cannot be used is passed over for the next.
    QStringList bases;
    for (const QString& b :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"),
          QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
          qEnvironmentVariable("TEMP"), qEnvironmentVariable("TMP"), QDir::tempPath()})
        if (!b.isEmpty() && !bases.contains(b))
            bases << b;
    QStringList refused;
    for (const QString& base : bases) {
        QString why;
        const QString folder = ownFolderIn(base, why);
        if (!folder.isEmpty())
            return folder;
        refused << why;
    }
    error = refused.join(QStringLiteral("；")) + QStringLiteral("。没有下载");
    return {};
}

QString downloadDestination(QString& error, const QString& exePath) {
    const QString folder = privateDownloadFolder(error);
    if (folder.isEmpty())
        return {};
    const QString exe = exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
    const QString name = QFileInfo(exe).fileName();
    const QString dest = joinPath(folder, name);
    // A program started from the download folder itself would download over its own file, and
    // a failed download would remove it: such a program downloads one folder further in.
    const QString self = QFileInfo(exe).canonicalFilePath();
    if (!self.isEmpty() && QFileInfo(dest).canonicalFilePath() == self) {
        const QString own = joinPath(folder, QStringLiteral("next"));
        QDir().mkpath(own);
        return joinPath(own, name);
    }
    return dest;
}

SelfUpdateCheck checkSelfUpdate(const QString& exePath, const QString& dpkgInfoDir) {
    const QFileInfo exe(exePath);
    const QString file = exe.absoluteFilePath();
    const QString real = exe.canonicalFilePath();
    QString infoDir = dpkgInfoDir;
    if (infoDir.isEmpty())
        infoDir = qEnvironmentVariable("TESSMARK_DPKG_INFO_DIR");
    if (infoDir.isEmpty())
        infoDir = QStringLiteral("/var/lib/dpkg/info");
    QFile list(joinPath(infoDir, QStringLiteral("tessmark.list")));
    if (list.open(QIODevice::ReadOnly)) {
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line == file || (!real.isEmpty() && line == real))
                return {false, QStringLiteral("%1 属于软件包 tessmark").arg(file)};
        }
    }
#ifdef Q_OS_UNIX
    // The upgrade mode deletes the file and writes a new one: both need the folder.
    const QString folder = exe.absolutePath();
    const QByteArray dir = QFile::encodeName(folder);
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return {
            false,
            QStringLiteral("这个用户不能修改文件夹 %1（%2）").arg(folder, qt_error_string(errno))};
    struct stat folderStat {};
    struct stat fileStat {};
    const uid_t me = ::geteuid();
    if (::stat(dir.constData(), &folderStat) == 0 && (folderStat.st_mode & S_ISVTX) && me != 0 &&
        folderStat.st_uid != me && ::lstat(QFile::encodeName(file).constData(), &fileStat) == 0 &&
        fileStat.st_uid != me)
        return {false, QStringLiteral("%1 属于另一个用户").arg(file)};
#endif
    return {true, {}};
}

QString updatedBySystemText(const QString& reason) {
    return QStringLiteral("这个安装由系统的软件包管理器或管理员负责升级，程序不能自己升级"
                          "（%1）。请联系管理员。")
        .arg(reason);
}

QString packagedInstallText(const QString& reason) {
    return QStringLiteral("这个程序是由系统的软件包管理器安装的（%1），已经在应用程序菜单里，"
                          "升级也由软件包管理器负责。简易安装不会再复制一份，什么也没有改动。")
        .arg(reason);
}

QStringList handOverParams() {
    return QStringList{QStringLiteral("-u")} + GetParams(0, INT_MAX);
}

bool downloadUpdate(TFileServerManager& store, const QString& dest, const QString& targetOs,
                    const QString& currentVersion, const AppSettings& s,
                    const ProgressCallback& onProgress, QString& error) {
    if (!downloadVerified(store, dest, targetOs, s, DownloadRule{currentVersion, {}}, onProgress,
                          error))
        return false;
    QFile f(dest);
    if (!f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                          QFileDevice::ExeGroup | QFileDevice::ExeOther)) {
        error = QStringLiteral("无法设置 %1 的执行权限：%2").arg(dest, f.errorString());
        removeDownload(dest);
        return false;
    }
    return true;
}

} // namespace tessmark
