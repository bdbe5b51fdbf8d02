// Downloads of files that are run afterwards: trusted only when their signature verifies.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QString>

namespace tessmark {

// Downloads the file and "<name>.sig" (both under targetOs, read from one state of the server)
// to dest and signature::signaturePath(dest), and verifies the pair against s.publicKey. On any
// failure both local files are removed and error names the cause: no public key configured (then
// nothing is downloaded), the file or its signature not on the file server, the server not
// reachable, or a signature that does not verify. The signature file stays beside a good download
// so the local copy can be checked again before a later run.
bool downloadVerified(TFileServerManager& store, const QString& dest, const QString& targetOs,
                      const AppSettings& s, const ProgressCallback& onProgress, QString& error);

// Checks an existing local file against its ".sig" beside it; on failure removes both.
bool verifyLocalCopy(const QString& file, const AppSettings& s, QString& error);

} // namespace tessmark
