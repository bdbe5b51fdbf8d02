// Downloads of files that are run afterwards: trusted only when their signed manifest verifies
// and says what the client asked for.
#pragma once

#include "file_server.h"
#include "manifest.h"
#include "settings.h"

#include <QString>

namespace tessmark {

// What a download must be besides genuine: the signed version newer than newerThan (a self
// update: its own BuildTime), or exactly `exactly` (the report component's installer).
struct DownloadRule {
    QString newerThan;
    QString exactly;
};

// Downloads the file and "<name>.manifest" (both under targetOs, read from one state of the
// server) to dest and manifest::manifestPath(dest), and checks the manifest: signed by the
// trusted key (s.publicKey), naming this file's bytes, its name, targetOs and the version the
// server's row gives, and keeping `rule`. On any failure both local files are removed and error
// names the cause: no public key configured (then nothing is downloaded), the file or its
// manifest not on the file server, the server not reachable, or what does not match. The
// manifest stays beside a good download so the local copy can be checked again before a later
// run.
bool downloadVerified(TFileServerManager& store, const QString& dest, const QString& targetOs,
                      const AppSettings& s, const DownloadRule& rule,
                      const ProgressCallback& onProgress, QString& error);

// Checks an existing local file against the manifest beside it (name, target and the rule; the
// version as the manifest says); on failure removes both.
bool verifyLocalCopy(const QString& file, const QString& targetOs, const AppSettings& s,
                     const DownloadRule& rule, QString& error);

// Removes a downloaded file and the manifest (and an old-style signature) beside it.
void removeDownload(const QString& file);

} // namespace tessmark
