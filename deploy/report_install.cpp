#include "report_install.h"

#include "simple_install.h"
#include "verified_download.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <climits>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tessmark {

namespace {

constexpr int kNotStarted = INT_MIN;
constexpr int kCrashed = -1;

// Runs program with args, stdin at end of file, output to ours, and waits for its exit code.
int runBlocking(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_UNIX
    // A session of its own has no controlling terminal: nothing can stop to ask on one.
    p.setChildProcessModifier([] { ::setsid(); });
#endif
    p.start();
    if (!p.waitForStarted(-1))
        return kNotStarted;
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit)
        return kCrashed;
    return p.exitCode();
}

} // namespace

QString reportInstallFailedText() {
    return QStringLiteral("自动安装控件失败，请手动安装后再运行软件");
}

QString reportSetupLocalPath() {
    return joinPath(perUserDataFolder(), QString::fromUtf8(kReportSetupFileName));
}

bool RunAndWait(const QString& file, const QString& params) {
    const QString program = QFileInfo(file).absoluteFilePath();
    const QStringList args = QProcess::splitCommand(params);
    const int first = runBlocking(program, args);
    if (first == 0)
        return true;
    if (first == kNotStarted)
        return false; // elevation would not help a file that cannot be started
    // The elevated try: pkexec answers 126/127 when the user refuses or is not authorised.
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return false;
    return runBlocking(pkexec, QStringList{program} + args) == 0;
}

bool installReportComponent(TFileServerManager& store, const AppSettings& s,
                            const ProgressCallback& onProgress, QString& messageToShow) {
    messageToShow.clear();
    const QString setup = reportSetupLocalPath();
    // A local copy is reused only while its signature still verifies; anything else (a copy
    // from an older key, a damaged one) is removed and fetched again.
    QString reason;
    const QString target = QString::fromUtf8(kReportSetupTarget);
    // The installer of the version this program needs, never another one passed off as it.
    const DownloadRule rule{{}, QString::fromUtf8(kReportSetupVersion)};
    if (!QFileInfo::exists(setup) || !verifyLocalCopy(setup, target, s, rule, reason)) {
        if (!downloadVerified(store, setup, target, s, rule, onProgress, messageToShow))
            return false;
    }
    QFile::setPermissions(setup, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
    if (!RunAndWait(setup, QString())) {
        messageToShow = reportInstallFailedText();
        return false;
    }
    return true;
}

} // namespace tessmark
