#include "verified_download.h"

#include "signature.h"

#include <QFile>
#include <optional>

namespace tessmark {

namespace {

QString rejected(const QString& file, const QString& reason) {
    return QStringLiteral("文件 %1 未通过签名校验（可能被篡改），已删除，没有运行：%2")
        .arg(TFileServerManager::fileNamePart(file), reason);
}

// The manifest's signature first, then whether it speaks of this file and this request.
// rowVersion: what the server's row gave with the file; none for a local copy.
bool check(const QString& file, const QString& targetOs, const std::optional<QString>& rowVersion,
           const AppSettings& s, const DownloadRule& rule, QString& error) {
    ReleaseManifest m;
    QString reason;
    bool ok = manifest::read(manifest::manifestPath(file), s.publicKey, m, reason);
    if (ok) {
        const manifest::Expectation e{TFileServerManager::fileNamePart(file), targetOs,
                                      rowVersion.value_or(m.version), rule.newerThan, rule.exactly};
        ok = manifest::matches(file, m, e, reason);
    }
    if (!ok) {
        removeDownload(file);
        error = rejected(file, reason);
    }
    return ok;
}

} // namespace

void removeDownload(const QString& file) {
    QFile::remove(file);
    QFile::remove(manifest::manifestPath(file));
    QFile::remove(signature::signaturePath(file));
}

bool verifyLocalCopy(const QString& file, const QString& targetOs, const AppSettings& s,
                     const DownloadRule& rule, QString& error) {
    return check(file, targetOs, std::nullopt, s, rule, error);
}

bool downloadVerified(TFileServerManager& store, const QString& dest, const QString& targetOs,
                      const AppSettings& s, const DownloadRule& rule,
                      const ProgressCallback& onProgress, QString& error) {
    error.clear();
    // Stale files of an earlier attempt must not pass for this download.
    removeDownload(dest);
    // Without a trusted key nothing downloaded could ever run: say so before transferring.
    if (s.publicKey.trimmed().isEmpty()) {
        error = QStringLiteral("没有配置受信任的公钥（设置 signing/public_key 或环境变量 "
                               "TESSMARK_PUBLIC_KEY），无法校验 %1 的签名，所以没有下载")
                    .arg(TFileServerManager::fileNamePart(dest));
        return false;
    }
    const QString man = manifest::manifestPath(dest);
    // One consistent read of both: a file published together with its manifest never arrives
    // with the manifest of another publication. Both are looked up before the big transfer.
    int missing = -1;
    QStringList versions;
    if (!store.DownloadAll({dest, man}, targetOs, error, onProgress, &missing, &versions)) {
        removeDownload(dest);
        if (missing == 1)
            error = QStringLiteral("文件服务器上有 %1，但没有它的签名清单 %2（目标系统 %3），所以"
                                   "没有下载。请管理员用这个版本的程序重新发布")
                        .arg(TFileServerManager::fileNamePart(dest),
                             TFileServerManager::fileNamePart(man), targetOs);
        // Otherwise the store's own words: not on the file server, server unreachable, ...
        return false;
    }
    return check(dest, targetOs, versions.value(0), s, rule, error);
}

} // namespace tessmark
