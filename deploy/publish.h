// Publishing to the file server: the running build and the report component's installer, each
// followed by its signed manifest "<file name>.manifest" (name, target, version and the bytes'
// SHA-256) and, for installations of earlier builds, the plain signature "<file name>.sig", under
// the same target and version.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QString>

namespace tessmark {

// Signs localPath with s.privateKeyFile and stores the file, its manifest and its plain
// signature in one transaction. Never raises: false with the reason in error (no private key, no
// trusted public key, a private key that is not the trusted key's pair, signing failed, upload
// failed).
bool publishSigned(TFileServerManager& store, const QString& localPath, const QString& targetOs,
                   const QString& version, const QString& appTitle, const QString& note,
                   const AppSettings& s, const ProgressCallback& onProgress, QString& error);

// The running build (exePath) under BuildTarget, version BuildTime, title "Tessmark".
bool uploadSelf(TFileServerManager& store, const QString& exePath, const AppSettings& s,
                const ProgressCallback& onProgress, QString& error);

// FReportSetupPath: the folder of exePath (default: the running executable) joined with
// kReportSetupFileName.
QString reportSetupPath(const QString& exePath = {});

// The installer at setupPath under target "Linux", version "6.8", title "报表控件",
// note "安装程序".
bool uploadReportControl(TFileServerManager& store, const QString& setupPath, const AppSettings& s,
                         const ProgressCallback& onProgress, QString& error);

} // namespace tessmark
