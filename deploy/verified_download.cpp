#include "verified_download.h"

#include "signature.h"

#include <QFile>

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
        error = rejected(dest, QStringLiteral("no public key is configured to check signatures "
                                              "(setting publicKey / TESSMARK_PUBLIC_KEY)"));
        return false;
    }
    const QString sig = signature::signaturePath(dest);
    // The signature first: it is small, and a missing one spares the big transfer.
    QString reason;
    if (!store.Download(sig, targetOs, reason, nullptr)) {
        removeBoth(dest);
        error = rejected(dest, QStringLiteral("no signature %1 is stored for target %2 (%3)")
                                   .arg(TFileServerManager::fileNamePart(sig), targetOs, reason));
        return false;
    }
    if (!store.Download(dest, targetOs, error, onProgress)) {
        removeBoth(dest);
        return false;
    }
    return verifyLocalCopy(dest, s, error);
}
