// tessmark-sign: the publisher's key pair and detached signatures of published files.
//   tessmark-sign keygen PRIVATE.pem PUBLIC.pem
//   tessmark-sign sign PRIVATE.pem FILE          writes FILE.sig
//   tessmark-sign verify PUBLIC.pem FILE         checks FILE.sig
#include "signature.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: tessmark-sign keygen PRIVATE.pem PUBLIC.pem\n"
               "       tessmark-sign sign PRIVATE.pem FILE     (writes FILE.sig)\n"
               "       tessmark-sign verify PUBLIC.pem FILE    (checks FILE.sig)\n",
               stderr);
    return 2;
}

int fail(const QString& error) {
    std::fprintf(stderr, "tessmark-sign: %s\n", qPrintable(error));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 4)
        return usage();
    const QString& command = a[1];
    QString error;
    if (command == QLatin1String("keygen")) {
        if (QFile::exists(a[2]))
            return fail(QStringLiteral("%1 exists; not overwriting a private key").arg(a[2]));
        return signature::generateKeyPair(a[2], a[3], error) ? 0 : fail(error);
    }
    if (command == QLatin1String("sign")) {
        return signature::signFile(a[2], a[3], signature::signaturePath(a[3]), error) ? 0
                                                                                      : fail(error);
    }
    if (command == QLatin1String("verify")) {
        QFile pub(a[2]);
        if (!pub.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(a[2], pub.errorString()));
        if (!signature::verifyFile(a[3], signature::signaturePath(a[3]),
                                   QString::fromLatin1(pub.readAll()), error))
            return fail(error);
        std::puts("signature OK");
        return 0;
    }
    return usage();
}
