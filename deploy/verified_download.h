// Downloads of files that are run afterwards: trusted only when their signature verifies.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QString>

// Downloads "<name>.sig" and then the file itself (both under targetOs) to dest and
// signature::signaturePath(dest), and verifies the pair against s.publicKey. On any failure
// (no public key configured, download failed, no signature stored, signature wrong) both local
// files are removed and error says why. The signature file stays beside a good download so the
// local copy can be checked again before a later run.
bool downloadVerified(TFileServerManager& store, const QString& dest, const QString& targetOs,
                      const AppSettings& s, const ProgressCallback& onProgress, QString& error);

// Checks an existing local file against its ".sig" beside it; on failure removes both.
bool verifyLocalCopy(const QString& file, const AppSettings& s, QString& error);
