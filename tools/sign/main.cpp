// tessmark-sign: the publisher's key pair, detached signatures and signed manifests of
// published files.
//   tessmark-sign keygen PRIVATE.pem PUBLIC.pem
//   tessmark-sign sign PRIVATE.pem FILE          writes FILE.sig
//   tessmark-sign verify PUBLIC.pem FILE         checks FILE.sig
//   tessmark-sign manifest PRIVATE.pem FILE TARGET VERSION    writes FILE.manifest
//   tessmark-sign check PUBLIC.pem FILE          checks FILE.manifest, prints what it says
#include "build_info.h"
#include "language.h"
#include "manifest.h"
#include "program_tr.h"
#include "signature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace tessmark {

namespace {

QString usageText() {
    return ProgramTr::tr("Usage: tessmark-sign keygen PRIVATE.pem PUBLIC.pem\n"
                         "  or:  tessmark-sign sign PRIVATE.pem FILE\n"
                         "  or:  tessmark-sign verify PUBLIC.pem FILE\n"
                         "  or:  tessmark-sign manifest PRIVATE.pem FILE TARGET VERSION\n"
                         "  or:  tessmark-sign check PUBLIC.pem FILE\n");
}

int usage() {
    std::fputs(qUtf8Printable(usageText()), stderr);
    return 2;
}

int help() {
    std::fputs(qUtf8Printable(usageText()), stdout);
    std::fputs(
        qUtf8Printable(ProgramTr::tr(
            "Makes the publisher's Ed25519 key pair and the detached signatures of the files\n"
            "Tessmark publishes, and checks them.\n"
            "\n"
            "Commands:\n"
            "  keygen PRIVATE.pem PUBLIC.pem  write a new key pair (PEM); the private key gets "
            "mode\n"
            "                                 0600 and an existing file is never overwritten\n"
            "  sign PRIVATE.pem FILE          write FILE.sig: the 64 raw bytes of the Ed25519\n"
            "                                 signature over the whole of FILE\n"
            "  verify PUBLIC.pem FILE         check FILE.sig against FILE and the public key\n"
            "  manifest PRIVATE.pem FILE TARGET VERSION\n"
            "                                 write FILE.manifest: FILE's name, TARGET, VERSION "
            "(a\n"
            "                                 build's build time), size and SHA-256, signed; "
            "what\n"
            "                                 Tessmark checks before it runs a downloaded file\n"
            "  check PUBLIC.pem FILE          check FILE.manifest against FILE and the public "
            "key\n"
            "                                 and print the name, target and version it signs\n"
            "\n"
            "Options:\n"
            "  -h, --help                     show this help and exit\n"
            "  --version                      show the version and build time (UTC) and exit\n"
            "\n"
            "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command "
            "line.\n"
            "A signature also checks with: openssl pkeyutl -verify -pubin -inkey PUBLIC.pem "
            "-rawin\n"
            "-in FILE -sigfile FILE.sig\n")),
        stdout);
    return 0;
}

int fail(const QString& error) {
    std::fprintf(stderr, "tessmark-sign: %s\n", qUtf8Printable(error));
    return 1;
}

} // namespace

} // namespace tessmark

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The publisher's terminal language; what goes to stdout ("signature OK", the manifest's
    // line) stays as it is for the scripts that read it.
    if (tessmark::chineseLocale()) {
        tessmark::installQtChinese();
        tessmark::installChinese({QStringLiteral("tessmark")});
    }
    const QStringList a = QCoreApplication::arguments();
    if (a.size() == 2 && (a[1] == QLatin1String("--help") || a[1] == QLatin1String("-h")))
        return tessmark::help();
    if (a.size() == 2 && a[1] == QLatin1String("--version")) {
        std::puts(qUtf8Printable(tessmark::versionLine(QStringLiteral("tessmark-sign"))));
        return 0;
    }
    const QString command = a.value(1);
    QString error;
    if (command == QLatin1String("manifest") && a.size() == 6) {
        tessmark::ReleaseManifest m;
        QByteArray text;
        if (!tessmark::manifest::describe(a[3], QFileInfo(a[3]).fileName(), a[4], a[5], m, error) ||
            !tessmark::manifest::sign(m, a[2], text, error))
            return tessmark::fail(error);
        QSaveFile out(tessmark::manifest::manifestPath(a[3]));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return tessmark::fail(tessmark::ProgramTr::tr("cannot write %1: %2")
                                      .arg(out.fileName(), out.errorString()));
        return 0;
    }
    if (command == QLatin1String("check") && a.size() == 4) {
        QFile pub(a[2]);
        if (!pub.open(QIODevice::ReadOnly))
            return tessmark::fail(
                tessmark::ProgramTr::tr("cannot read %1: %2").arg(a[2], pub.errorString()));
        tessmark::ReleaseManifest m;
        if (!tessmark::manifest::read(tessmark::manifest::manifestPath(a[3]),
                                      QString::fromLatin1(pub.readAll()), m, error))
            return tessmark::fail(error);
        // Name, target and version as signed; the bytes must be the ones signed.
        const tessmark::manifest::Expectation e{m.name, m.target, m.version, {}, {}};
        if (!tessmark::manifest::matches(a[3], m, e, error))
            return tessmark::fail(error);
        std::printf("manifest OK: name=%s target=%s version=%s\n", qUtf8Printable(m.name),
                    qUtf8Printable(m.target), qUtf8Printable(m.version));
        return 0;
    }
    if (a.size() != 4)
        return tessmark::usage();
    if (command == QLatin1String("keygen")) {
        if (QFile::exists(a[2]))
            return tessmark::fail(
                tessmark::ProgramTr::tr("%1 exists; not overwriting a private key").arg(a[2]));
        return tessmark::signature::generateKeyPair(a[2], a[3], error) ? 0 : tessmark::fail(error);
    }
    if (command == QLatin1String("sign")) {
        return tessmark::signature::signFile(a[2], a[3], tessmark::signature::signaturePath(a[3]),
                                             error)
                   ? 0
                   : tessmark::fail(error);
    }
    if (command == QLatin1String("verify")) {
        QFile pub(a[2]);
        if (!pub.open(QIODevice::ReadOnly))
            return tessmark::fail(
                tessmark::ProgramTr::tr("cannot read %1: %2").arg(a[2], pub.errorString()));
        if (!tessmark::signature::verifyFile(a[3], tessmark::signature::signaturePath(a[3]),
                                             QString::fromLatin1(pub.readAll()), error))
            return tessmark::fail(error);
        std::puts("signature OK");
        return 0;
    }
    return tessmark::usage();
}
