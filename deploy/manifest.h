// The signed statement published beside a file: it binds the file's bytes (SHA-256 and size) to
// its name, its target and its version (a build's build time), so a genuine old build cannot
// be passed off as a new one under another version, name or target.
//
// Text, one "key=value" a line, the last line "signature=" and the base64 Ed25519 signature of
// every byte before that line:
//   tessmark-manifest=1
//   name=tessmark
//   target=LINUX64
//   version=2026-12-17 14:00:00
//   size=41234567
//   sha256=<64 hex digits>
//   signature=<base64>
#pragma once

#include <QByteArray>
#include <QString>

namespace tessmark {

struct ReleaseManifest {
    QString name;    // file name on the file server
    QString target;  // target_os
    QString version; // fversion: the build time for builds of the program
    qint64 size = -1;
    QByteArray sha256; // raw 32 bytes
};

namespace manifest {

// "<file>.manifest": where a manifest is kept locally and, by file name, on the file server.
QString manifestPath(const QString& file);

// The manifest of a local file under the given name, target and version (its size and hash
// read from the file). False with the reason when the file cannot be read.
bool describe(const QString& file, const QString& name, const QString& target,
              const QString& version, ReleaseManifest& out, QString& error);

// The signed manifest text.
bool sign(const ReleaseManifest& m, const QString& privateKeyFile, QByteArray& out, QString& error);

// Reads a manifest whose signature verifies against publicKeyPem (the setting's PEM text or
// file); false with the reason otherwise (missing, damaged, not signed by the trusted key).
bool read(const QString& manifestFile, const QString& publicKeyPem, ReleaseManifest& out,
          QString& error);

// What a client expects of a file it is about to run.
struct Expectation {
    QString name;      // the file name it asked for
    QString target;    // the target it asked for
    QString version;   // the version the server's row gave with the file
    QString newerThan; // when not empty: the signed version must be newer (self update)
    QString exactly;   // when not empty: the signed version must be this (the installer)
};

// Checks file against a verified manifest and what the client expects. False with the reason,
// in Chinese, naming what differs.
bool matches(const QString& file, const ReleaseManifest& m, const Expectation& e, QString& error);

} // namespace manifest

} // namespace tessmark
