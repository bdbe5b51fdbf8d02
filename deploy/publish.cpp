#include "publish.h"

#include "build_info.h"
#include "manifest.h"
#include "report_install.h"
#include "signature.h"
#include "simple_install.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tessmark {

bool publishSigned(TFileServerManager& store, const QString& localPath, const QString& targetOs,
                   const QString& version, const QString& appTitle, const QString& note,
                   const AppSettings& s, const ProgressCallback& onProgress, QString& error) {
    error.clear();
    if (!QFileInfo::exists(localPath)) {
        error = QStringLiteral("要上传的文件不存在");
        return false;
    }
    if (s.privateKeyFile.isEmpty()) {
        error = QStringLiteral("没有配置签名用的私钥文件（设置 signing/private_key_file 或环境"
                               "变量 TESSMARK_PRIVATE_KEY_FILE），不能发布");
        return false;
    }
    // A file signed with a key the installations do not trust would be refused by every one of
    // them: check the pair before anything is stored.
    if (s.publicKey.trimmed().isEmpty()) {
        error = QStringLiteral("没有配置受信任的公钥（设置 signing/public_key），无法确认各安装能"
                               "校验这个签名，不能发布");
        return false;
    }
    QString reason;
    if (!signature::keyPairMatches(s.privateKeyFile, s.publicKey, reason)) {
        error = QStringLiteral("签名用的私钥（signing/private_key_file）与受信任的公钥"
                               "（signing/public_key）不是一对，各安装会拒绝这样发布的文件，"
                               "所以没有上传：%1")
                    .arg(reason);
        return false;
    }
    // The signature travels under the file's own name + ".sig", so it is written into a
    // folder of its own rather than next to a file that may sit in a read-only place.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString());
        return false;
    }
    const QString name = TFileServerManager::fileNamePart(localPath);
    const QString man = manifest::manifestPath(dir.filePath(name));
    ReleaseManifest m;
    QByteArray text;
    if (!manifest::describe(localPath, name, targetOs, version, m, reason) ||
        !manifest::sign(m, s.privateKeyFile, text, reason)) {
        error = QStringLiteral("签名失败：%1").arg(reason);
        return false;
    }
    QFile out(man);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush()) {
        error = QStringLiteral("无法写入签名清单 %1：%2").arg(man, out.errorString());
        return false;
    }
    out.close();
    // Installations of earlier builds check a plain signature of the bytes in "<name>.sig": it
    // is published too, so they can still update to this build, which checks manifests only.
    const QString sig = signature::signaturePath(dir.filePath(name));
    if (!signature::signFile(s.privateKeyFile, localPath, sig, reason)) {
        error = QStringLiteral("签名失败：%1").arg(reason);
        return false;
    }
    // One transaction: clients find the new file with its new manifest and signature, or the
    // old ones.
    return store.UploadAll({localPath, man, sig}, targetOs, version, appTitle,
                           {note, QStringLiteral("签名清单"), QStringLiteral("签名")}, error,
                           onProgress);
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

} // namespace tessmark
