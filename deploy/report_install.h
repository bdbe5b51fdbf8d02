// Installation of the report component: fetch the installer (a makeself archive) from the file
// server unless a verified copy is at hand, and run it.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QString>

namespace tessmark {

inline constexpr char kReportSetupFileName[] = "tessreport6.8-release.run";
inline constexpr char kReportSetupTarget[] = "Linux";
inline constexpr char kReportSetupVersion[] = "6.8";
inline constexpr char kReportSetupTitle[] = "报表控件";
inline constexpr char kReportSetupNote[] = "安装程序";

// Shown when the installer cannot be started or failed also in its elevated run.
QString reportInstallFailedText(); // "自动安装控件失败，请手动安装后再运行软件"

// The local copy of the installer: the per-user data folder joined with kReportSetupFileName.
QString reportSetupLocalPath();

// Runs file with params (split by QProcess::splitCommand: blanks separate, double quotes group),
// without terminal and input, and waits for it without time limit. Exit code 0: true. Another exit
// code: one more run through `pkexec` (looked up in PATH); pkexec missing or refused, or a nonzero
// exit again: false. A file that cannot be started at all: false without the elevated run.
bool RunAndWait(const QString& file, const QString& params);

// Uses the local copy of the installer when its signature verifies (else removes it), otherwise
// downloads it with target "Linux" and checks its signature, then runs it with RunAndWait.
// True when the installer ended with exit code 0. On false, messageToShow holds the text for
// the user (the download's reason, or reportInstallFailedText()).
bool installReportComponent(TFileServerManager& store, const AppSettings& s,
                            const ProgressCallback& onProgress, QString& messageToShow);

} // namespace tessmark
