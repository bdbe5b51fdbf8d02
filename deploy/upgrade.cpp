#include "upgrade.h"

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
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

UpgradeResult runUpgrade(const QStringList& args, TfmSplash& splash,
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
    if (!StartProgram(oldPath, GetParams(args, 3, INT_MAX))) {
        // Not a silent end: the user would wait for a program that never comes.
        splash.setPrompt(QStringLiteral("无法启动新程序，请手动启动"));
        pause(timings.failurePauseMs);
        return UpgradeResult::StartFailed;
    }
    return UpgradeResult::Restarted;
}

void RunUpgrade() {
    TfmSplash fmSplash;
    fmSplash.show();
    fmSplash.repaint();
    QCoreApplication::processEvents();
    runUpgrade(programArguments(), fmSplash);
}

QString downloadDestination(const QString& exePath) {
    QString dir = qEnvironmentVariable("TEMP");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TMP");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString exe = exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
    const QString name = QFileInfo(exe).fileName();
    const QString dest = joinPath(dir, name);
    // A program run from the temporary folder itself would download over its own file, and a
    // failed download would remove it: such a program downloads into a folder of its own.
    const QString self = QFileInfo(exe).canonicalFilePath();
    if (!self.isEmpty() && QFileInfo(dest).canonicalFilePath() == self) {
        const QString own = joinPath(dir, QStringLiteral("tessmark-update"));
        QDir().mkpath(own);
        return joinPath(own, name);
    }
    return dest;
}

QStringList handOverParams() {
    return QStringList{QStringLiteral("-u")} + GetParams(0, INT_MAX);
}

bool downloadUpdate(TFileServerManager& store, const QString& dest, const QString& targetOs,
                    const AppSettings& s, const ProgressCallback& onProgress, QString& error) {
    if (!downloadVerified(store, dest, targetOs, s, onProgress, error))
        return false;
    QFile f(dest);
    if (!f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                          QFileDevice::ExeGroup | QFileDevice::ExeOther)) {
        error = QStringLiteral("无法设置 %1 的执行权限：%2").arg(dest, f.errorString());
        QFile::remove(dest);
        return false;
    }
    return true;
}
