#include "publish.h"

#include "build_info.h"
#include "report_install.h"
#include "signature.h"
#include "simple_install.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

bool publishSigned(TFileServerManager& store, const QString& localPath, const QString& targetOs,
                   const QString& version, const QString& appTitle, const QString& note,
                   const AppSettings& s, const ProgressCallback& onProgress, QString& error) {
    error.clear();
    if (!QFileInfo::exists(localPath)) {
        error = QStringLiteral("要上传的文件不存在");
        return false;
    }
    if (s.privateKeyFile.isEmpty()) {
        error = QStringLiteral("没有配置签名用的私钥文件（设置 privateKeyFile / "
                               "TESSMARK_PRIVATE_KEY_FILE），不能发布");
        return false;
    }
    // The signature travels under the file's own name + ".sig", so it is written into a
    // folder of its own rather than next to a file that may sit in a read-only place.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString());
        return false;
    }
    const QString sig =
        signature::signaturePath(dir.filePath(TFileServerManager::fileNamePart(localPath)));
    QString reason;
    if (!signature::signFile(s.privateKeyFile, localPath, sig, reason)) {
        error = QStringLiteral("签名失败：%1").arg(reason);
        return false;
    }
    if (!store.Upload(localPath, targetOs, version, appTitle, note, error, onProgress))
        return false;
    return store.Upload(sig, targetOs, version, appTitle, QStringLiteral("签名"), error, nullptr);
}

bool uploadSelf(TFileServerManager& store, const QString& exePath, const AppSettings& s,
                const ProgressCallback& onProgress, QString& error) {
    return publishSigned(store, exePath, QString::fromLatin1(BuildTarget),
                         QString::fromLatin1(BuildTime), QStringLiteral("Tessmark"),
                         QStringLiteral(""), // a null QString would be bound as SQL NULL
                         s, onProgress, error);
}

QString reportSetupPath(const QString& exePath) {
    const QString exe = exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
    return joinPath(QFileInfo(exe).absolutePath(), QString::fromUtf8(kReportSetupFileName));
}

bool uploadReportControl(TFileServerManager& store, const QString& setupPath, const AppSettings& s,
                         const ProgressCallback& onProgress, QString& error) {
    return publishSigned(store, setupPath, QString::fromUtf8(kReportSetupTarget),
                         QString::fromUtf8(kReportSetupVersion),
                         QString::fromUtf8(kReportSetupTitle), QString::fromUtf8(kReportSetupNote),
                         s, onProgress, error);
}
