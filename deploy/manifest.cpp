#include "manifest.h"

#include "build_info.h"
#include "signature.h"

#include <QCryptographicHash>
#include <QFile>

namespace tessmark {

namespace manifest {

namespace {

const QByteArray kSignatureKey = QByteArrayLiteral("signature=");

QByteArray body(const ReleaseManifest& m) {
    QByteArray b;
    b += "tessmark-manifest=1\n";
    b += "name=" + m.name.toUtf8() + '\n';
    b += "target=" + m.target.toUtf8() + '\n';
    b += "version=" + m.version.toUtf8() + '\n';
    b += "size=" + QByteArray::number(m.size) + '\n';
    b += "sha256=" + m.sha256.toHex() + '\n';
    return b;
}

bool hashFile(const QString& file, qint64& size, QByteArray& sha256, QString& error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取 %1：%2").arg(file, f.errorString());
        return false;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) {
        error = QStringLiteral("无法读取 %1：%2").arg(file, f.errorString());
        return false;
    }
    size = f.size();
    sha256 = h.result();
    return true;
}

} // namespace

QString manifestPath(const QString& file) {
    return file + QStringLiteral(".manifest");
}

bool describe(const QString& file, const QString& name, const QString& target,
              const QString& version, ReleaseManifest& out, QString& error) {
    out.name = name;
    out.target = target;
    out.version = version;
    return hashFile(file, out.size, out.sha256, error);
}

bool sign(const ReleaseManifest& m, const QString& privateKeyFile, QByteArray& out,
          QString& error) {
    // A line break inside a field would let one field pass for another.
    for (const QString* field : {&m.name, &m.target, &m.version})
        if (field->contains(QLatin1Char('\n')) || field->contains(QLatin1Char('\r'))) {
            error = QStringLiteral("名称、目标系统或版本里有换行");
            return false;
        }
    const QByteArray b = body(m);
    QByteArray sig;
    if (!signature::signBytes(privateKeyFile, b, sig, error))
        return false;
    out = b + kSignatureKey + sig.toBase64() + '\n';
    return true;
}

bool read(const QString& manifestFile, const QString& publicKeyPem, ReleaseManifest& out,
          QString& error) {
    QFile f(manifestFile);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("没有签名清单 %1").arg(manifestFile);
        return false;
    }
    // A manifest is a few hundred bytes; anything far larger is not one.
    const QByteArray text = f.read(64 * 1024);
    const qsizetype at = text.lastIndexOf("\n" + kSignatureKey);
    if (at < 0) {
        error = QStringLiteral("签名清单已损坏（没有签名）");
        return false;
    }
    const QByteArray signedPart = text.left(at + 1);
    const QByteArray sig =
        QByteArray::fromBase64(text.mid(at + 1 + kSignatureKey.size()).trimmed());
    QString reason;
    if (!signature::verifyBytes(signedPart, sig, publicKeyPem, reason)) {
        error = QStringLiteral("签名清单的签名不是受信任的密钥签的（%1）").arg(reason);
        return false;
    }
    ReleaseManifest m;
    bool formatOk = false;
    for (const QByteArray& line : signedPart.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "tessmark-manifest")
            formatOk = value == "1";
        else if (key == "name")
            m.name = QString::fromUtf8(value);
        else if (key == "target")
            m.target = QString::fromUtf8(value);
        else if (key == "version")
            m.version = QString::fromUtf8(value);
        else if (key == "size")
            m.size = value.toLongLong();
        else if (key == "sha256")
            m.sha256 = QByteArray::fromHex(value);
    }
    if (!formatOk || m.sha256.size() != 32 || m.size < 0) {
        error = QStringLiteral("签名清单的格式不认识");
        return false;
    }
    out = m;
    return true;
}

bool matches(const QString& file, const ReleaseManifest& m, const Expectation& e, QString& error) {
    qint64 size = -1;
    QByteArray sha;
    if (!hashFile(file, size, sha, error))
        return false;
    if (size != m.size || sha != m.sha256) {
        error = QStringLiteral("文件内容与签名清单不符");
        return false;
    }
    if (m.name != e.name) {
        error = QStringLiteral("签名清单里的文件名是“%1”，不是要下载的“%2”").arg(m.name, e.name);
        return false;
    }
    if (m.target != e.target) {
        error = QStringLiteral("签名清单里的目标系统是“%1”，不是“%2”").arg(m.target, e.target);
        return false;
    }
    if (m.version != e.version) {
        error = QStringLiteral("签名清单里的版本（构建时间）是“%1”，文件服务器上登记的却是“%2”")
                    .arg(m.version, e.version);
        return false;
    }
    if (!e.exactly.isEmpty() && m.version != e.exactly) {
        error = QStringLiteral("签名清单里的版本是“%1”，这个程序需要的是“%2”")
                    .arg(m.version, e.exactly);
        return false;
    }
    if (!e.newerThan.isEmpty() && !isNewerVersion(m.version, e.newerThan)) {
        error =
            QStringLiteral("签名清单里的构建时间 %1 不比正在运行的版本（%2）新，不会安装旧的版本")
                .arg(m.version, e.newerThan);
        return false;
    }
    return true;
}

} // namespace manifest

} // namespace tessmark
