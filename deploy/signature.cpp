#include "signature.h"
#include "program_tr.h"

#include <QFile>
#include <QSaveFile>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tessmark {

namespace signature {
namespace {

constexpr qint64 kSignatureSize = 64;

struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using KeyCtx = std::unique_ptr<EVP_PKEY_CTX, Free>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;

// The oldest queued OpenSSL error, for messages; clears the queue.
QString opensslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown OpenSSL error");
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

bool readAll(const QString& path, QByteArray& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = ProgramTr::tr("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    out = f.readAll();
    return true;
}

bool writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions perms,
               QString& error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(perms) || f.write(data) != data.size() ||
        !f.commit()) {
        error = ProgramTr::tr("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

Key readPrivateKey(const QString& file, QString& error) {
    QByteArray pem;
    if (!readAll(file, pem, error))
        return nullptr;
    Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        error = ProgramTr::tr("%1 holds no PEM private key (%2)").arg(file, opensslReason());
        return nullptr;
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        error = ProgramTr::tr("%1 is not an Ed25519 key").arg(file);
        return nullptr;
    }
    return key;
}

Key parsePublicKey(const QString& setting, QString& error) {
    QString text = setting.trimmed();
    // The setting may name the PEM file rather than carry its text.
    if (!text.contains(QLatin1String("-----BEGIN"))) {
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly)) {
            error = ProgramTr::tr("signing/public_key is neither a PEM public key nor a readable "
                                  "PEM file (%1: %2)")
                        .arg(text, file.errorString());
            return nullptr;
        }
        text = QString::fromLatin1(file.readAll()).trimmed();
    }
    // An environment variable may carry the key on one line with "\n" written out.
    if (!text.contains(QLatin1Char('\n')))
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    const QByteArray pem = text.toLatin1() + '\n';
    Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        error = ProgramTr::tr("the public key is not a PEM public key (%1)").arg(opensslReason());
        return nullptr;
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        error = ProgramTr::tr("the public key is not an Ed25519 key");
        return nullptr;
    }
    return key;
}

QByteArray publicPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PUBKEY(bio.get(), key))
        return {};
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(len));
}

// Ed25519 signs the message in one pass; mapping the file avoids a copy of big builds.
class MappedFile {
public:
    explicit MappedFile(const QString& path)
        : file_(path) {}
    bool open(QString& error) {
        if (!file_.open(QIODevice::ReadOnly)) {
            error = ProgramTr::tr("cannot read %1: %2").arg(file_.fileName(), file_.errorString());
            return false;
        }
        if (file_.size() == 0)
            return true;
        data_ = file_.map(0, file_.size());
        if (!data_) {
            error = ProgramTr::tr("cannot map %1: %2").arg(file_.fileName(), file_.errorString());
            return false;
        }
        return true;
    }
    const unsigned char* data() const {
        static const unsigned char empty = 0;
        return data_ ? data_ : &empty;
    }
    size_t size() const { return static_cast<size_t>(file_.size()); }

private:
    QFile file_;
    uchar* data_ = nullptr;
};

} // namespace

QString signaturePath(const QString& file) {
    return file + QStringLiteral(".sig");
}

bool generateKeyPair(const QString& privateKeyFile, const QString& publicKeyFile, QString& error) {
    KeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0) {
        error = ProgramTr::tr("cannot make an Ed25519 key (%1)").arg(opensslReason());
        return false;
    }
    Key key(raw);
    Bio bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        error = ProgramTr::tr("cannot encode the private key (%1)").arg(opensslReason());
        return false;
    }
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    const QByteArray priv(data, static_cast<qsizetype>(len));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto everyone = owner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    return writeFile(privateKeyFile, priv, owner, error) &&
           writeFile(publicKeyFile, publicPem(key.get()), everyone, error);
}

QString publicKeyOf(const QString& privateKeyFile, QString& error) {
    const Key key = readPrivateKey(privateKeyFile, error);
    return key ? QString::fromLatin1(publicPem(key.get())) : QString();
}

bool keyPairMatches(const QString& privateKeyFile, const QString& publicKeyPem, QString& error) {
    const Key priv = readPrivateKey(privateKeyFile, error);
    if (!priv)
        return false;
    const Key pub = parsePublicKey(publicKeyPem, error);
    if (!pub)
        return false;
    if (EVP_PKEY_eq(priv.get(), pub.get()) != 1) {
        ERR_clear_error();
        error = ProgramTr::tr("the private key %1 does not belong to the trusted public key")
                    .arg(privateKeyFile);
        return false;
    }
    return true;
}

bool signFile(const QString& privateKeyFile, const QString& file, const QString& sigFile,
              QString& error) {
    const Key key = readPrivateKey(privateKeyFile, error);
    if (!key)
        return false;
    MappedFile in(file);
    if (!in.open(error))
        return false;
    MdCtx md(EVP_MD_CTX_new());
    unsigned char sig[kSignatureSize];
    size_t sigLen = sizeof sig;
    if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) <= 0 ||
        EVP_DigestSign(md.get(), sig, &sigLen, in.data(), in.size()) <= 0) {
        error = ProgramTr::tr("cannot sign %1 (%2)").arg(file, opensslReason());
        return false;
    }
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther;
    return writeFile(sigFile,
                     QByteArray(reinterpret_cast<const char*>(sig), static_cast<qsizetype>(sigLen)),
                     perms, error);
}

bool signBytes(const QString& privateKeyFile, const QByteArray& data, QByteArray& sig,
               QString& error) {
    const Key key = readPrivateKey(privateKeyFile, error);
    if (!key)
        return false;
    MdCtx md(EVP_MD_CTX_new());
    unsigned char out[kSignatureSize];
    size_t len = sizeof out;
    if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) <= 0 ||
        EVP_DigestSign(md.get(), out, &len,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) <= 0) {
        error = ProgramTr::tr("cannot sign (%1)").arg(opensslReason());
        return false;
    }
    sig = QByteArray(reinterpret_cast<const char*>(out), qsizetype(len));
    return true;
}

namespace {

// The trusted key of the settings; null with `error` when there is none or it does not read.
Key trustedKey(const QString& publicKeyPem, QString& error) {
    if (publicKeyPem.trimmed().isEmpty()) {
        error = ProgramTr::tr("no public key is configured to check signatures "
                              "(signing/public_key)");
        return nullptr;
    }
    return parsePublicKey(publicKeyPem, error);
}

// 1: `sig` signs the bytes; 0: it does not; -1: they could not be checked (`error` says why).
int checkSignature(const Key& key, const QByteArray& sig, const unsigned char* data, size_t size,
                   QString& error) {
    MdCtx md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) <= 0) {
        error = ProgramTr::tr("cannot check signatures (%1)").arg(opensslReason());
        return -1;
    }
    const int ok =
        EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                         size_t(sig.size()), data, size);
    ERR_clear_error();
    return ok == 1 ? 1 : 0;
}

} // namespace

bool verifyBytes(const QByteArray& data, const QByteArray& sig, const QString& publicKeyPem,
                 QString& error) {
    const Key key = trustedKey(publicKeyPem, error);
    if (!key)
        return false;
    const int ok =
        checkSignature(key, sig, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size()), error);
    if (ok == 0)
        error = ProgramTr::tr("the signature does not match the trusted key");
    return ok == 1;
}

bool verifyFile(const QString& file, const QString& sigFile, const QString& publicKeyPem,
                QString& error) {
    const Key key = trustedKey(publicKeyPem, error);
    if (!key)
        return false;
    QFile sf(sigFile);
    if (!sf.exists()) {
        error = ProgramTr::tr("the signature %1 is missing").arg(sigFile);
        return false;
    }
    QByteArray sig;
    if (!readAll(sigFile, sig, error))
        return false;
    if (sig.size() != kSignatureSize) {
        error = ProgramTr::tr("the signature %1 is damaged (%2 bytes, not %3)")
                    .arg(sigFile)
                    .arg(sig.size())
                    .arg(kSignatureSize);
        return false;
    }
    MappedFile in(file);
    if (!in.open(error))
        return false;
    const int ok = checkSignature(key, sig, in.data(), in.size(), error);
    if (ok == 0)
        error = ProgramTr::tr("the signature of %1 does not match the trusted key").arg(file);
    return ok == 1;
}

} // namespace signature

} // namespace tessmark
