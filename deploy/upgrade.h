// Version check support and the upgrade mode: a downloaded build replaces the old executable
// with a copy of itself and starts it again with the old parameters.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace tessmark {

// Starts exe with each element of params as one argument, in the current working directory
// and with a copy of this process's environment, inheriting none of its open files (only stdin,
// stdout and stderr); does not wait. False when it cannot start.
bool StartProgram(const QString& exe, const QStringList& params);

// The splash shown while the upgrade mode runs: borderless, 466 x 130, centred.
class TfmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfmSplash(QWidget* parent = nullptr);
    // Changes the text and paints it at once: the upgrade mode runs without a message loop.
    void setPrompt(const QString& text);

    QLabel* lbPrompt = nullptr;
};

enum class UpgradeResult {
    Restarted,      // old file replaced and the copy started
    OldFileKept,    // the old file could not be deleted
    CopyFailed,     // deleted, but the copy over it failed
    StartFailed,    // replaced, but the copy could not be started
    MissingOldPath, // fewer than 3 parameters: nothing to replace
};

struct UpgradeTimings {
    int pauseMs = 500;         // between delete attempts
    int tries = 20;            // delete attempts before giving up
    int failurePauseMs = 5000; // how long a failure text stays on the splash
};

// The upgrade mode on a given command line (parameter 0 = the running downloaded executable,
// 1 = "-u" or another parameter, 2 = the path to replace, 3.. = parameters for the restart).
UpgradeResult performUpgrade(const QStringList& args, TfmSplash& splash,
                             const UpgradeTimings& timings = {});

// The notice the upgrade mode leaves for the program it restarts: installedPath and this
// build's BuildTime, in the per-user data folder.
void writeUpgradeMarker(const QString& installedPath);
// The build time the program at exePath was just upgraded to, once (the notice is removed);
// empty when it was not.
QString takeUpgradeMarker(const QString& exePath);

// Upgrade mode of the program: shows fmSplash and runs performUpgrade on programArguments().
// main() calls it instead of opening the main window when hasOption("u") and N > 1.
void RunUpgrade();

// The folder updates are downloaded into: "tessmark-update-<uid>" in the user's runtime folder
// (XDG_RUNTIME_DIR), else the user's cache folder (~/.cache), else TEMP, TMP, and the system's
// temporary folder last. Created 0700; a candidate that is a link, not a folder, or someone
// else's is passed over for the next (a name planted in a shared folder blocks nothing); empty,
// with every reason in error, when none can be used.
QString privateDownloadFolder(QString& error);

// Where a new build is downloaded: the private download folder joined with the file name of
// exePath (default: the running executable). Empty, with the reason in error, when the folder
// cannot be used.
QString downloadDestination(QString& error, const QString& exePath = {});

// Whether this installation can replace its own program file the way the upgrade mode does
// (delete it, then write the new build in its place).
struct SelfUpdateCheck {
    bool possible = false;
    QString reason; // why not, for the user
};
// Not when the file belongs to the Debian package (listed in <dpkgInfoDir>/tessmark.list; default
// /var/lib/dpkg/info, TESSMARK_DPKG_INFO_DIR overrides it), nor when this user may not remove it
// from its folder (a root-owned /usr/bin, a read-only folder, another user's file in a sticky one).
SelfUpdateCheck checkSelfUpdate(const QString& exePath, const QString& dpkgInfoDir = {});
// What "检查新版本" says for such an installation.
QString updatedBySystemText(const QString& reason);
// What "简易安装" says there: the system's package manager installed it; nothing is copied.
QString packagedInstallText(const QString& reason);

// The hand-over command line for the downloaded build: "-u", parameter 0, parameters 1..N.
QStringList handOverParams();

// Downloads the build stored under the file name of dest and targetOs and checks its signed
// manifest (see downloadVerified): only a build whose signed build time is newer than
// currentVersion (the running BuildTime) passes. On success the file is executable; on failure
// it is gone.
bool downloadUpdate(TFileServerManager& store, const QString& dest, const QString& targetOs,
                    const QString& currentVersion, const AppSettings& s,
                    const ProgressCallback& onProgress, QString& error);

} // namespace tessmark
