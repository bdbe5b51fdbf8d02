// Detached Ed25519 signatures (OpenSSL 3) over whole files. A signature file holds the 64 raw
// signature bytes; `openssl pkeyutl -verify -rawin` can check it too.
#pragma once

#include <QString>

namespace tessmark {

namespace signature {

// "<file>.sig": where a signature is kept locally and, by file name, on the file server.
QString signaturePath(const QString& file);

// Writes a new key pair as PEM files: the private key with mode 0600, the public key 0644.
bool generateKeyPair(const QString& privateKeyFile, const QString& publicKeyFile, QString& error);

// Signs file with the PEM private key in privateKeyFile and writes the signature to sigFile.
bool signFile(const QString& privateKeyFile, const QString& file, const QString& sigFile,
              QString& error);

// True only when sigFile holds a valid signature of file by the public key publicKeyPem, as kept
// in the settings: the PEM text, or the path of a PEM file. Otherwise false with the reason in
// error.
bool verifyFile(const QString& file, const QString& sigFile, const QString& publicKeyPem,
                QString& error);

// The same for bytes in memory: the 64 signature bytes of data, and their check.
bool signBytes(const QString& privateKeyFile, const QByteArray& data, QByteArray& sig,
               QString& error);
bool verifyBytes(const QByteArray& data, const QByteArray& sig, const QString& publicKeyPem,
                 QString& error);

// The public key (PEM text) belonging to a private key file; empty with error on failure.
QString publicKeyOf(const QString& privateKeyFile, QString& error);

// True when the private key in privateKeyFile belongs to the public key publicKeyPem (compared
// as keys, whatever the PEM's line breaks). Otherwise false with the reason in error.
bool keyPairMatches(const QString& privateKeyFile, const QString& publicKeyPem, QString& error);

} // namespace signature

} // namespace tessmark
