#include "verified_download.h"

#include "signature.h"

#include <QFile>

namespace tessmark {

namespace {

void removeBoth(const QString& file) {
    QFile::remove(file);
    QFile::remove(signature::signaturePath(file));
}

QString rejected(const QString& file, const QString& reason) {
    return QStringLiteral("文件 %1 未通过签名校验，已删除，没有运行：%2")
        .arg(TFileServerManager::fileNamePart(file), reason);
}

} // namespace

bool verifyLocalCopy(const QString& file, const AppSettings& s, QString& error) {
    QString reason;
    if (signature::verifyFile(file, signature::signaturePath(file), s.publicKey, reason))
        return true;
    removeBoth(file);
    error = rejected(file, reason);
    return false;
}

bool downloadVerified(TFileServerManager& store, const QString& dest, const QString& targetOs,
                      const AppSettings& s, const ProgressCallback& onProgress, QString& error) {
    error.clear();
    // Stale files of an earlier attempt must not pass for this download.
    removeBoth(dest);
    // Without a trusted key nothing downloaded could ever run: say so before transferring.
    if (s.publicKey.trimmed().isEmpty()) {
        error = QStringLiteral("没有配置受信任的公钥（设置 signing/public_key 或环境变量 "
                               "TESSMARK_PUBLIC_KEY），无法校验 %1 的签名，所以没有下载")
                    .arg(TFileServerManager::fileNamePart(dest));
        return false;
    }
    const QString sig = signature::signaturePath(dest);
    // One consistent read of both: a file published together with its signature never arrives
    // with the signature of another publication. Both are looked up before the big transfer.
    int missing = -1;
    if (!store.DownloadAll({dest, sig}, targetOs, error, onProgress, &missing)) {
        removeBoth(dest);
        if (missing == 1)
            error = QStringLiteral("文件服务器上有 %1，但没有它的签名 %2（目标系统 %3），所以没有"
                                   "下载。请管理员重新发布")
                        .arg(TFileServerManager::fileNamePart(dest),
                             TFileServerManager::fileNamePart(sig), targetOs);
        // Otherwise the store's own words: not on the file server, server unreachable, ...
        return false;
    }
    return verifyLocalCopy(dest, s, error);
}

} // namespace tessmark
