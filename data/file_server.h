// The file server: whole files stored in 1 MiB parts in software_lib, with a cached file list
// refreshed by a worker thread.
#pragma once

#include "settings.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TFileOnServer {
    qint32 fid = 0;
    QString fname;
    QString target_os;
    QString fversion;
};

// Positions 0..100, then -1 when a transfer finished successfully. Called on the caller's thread.
using ProgressCallback = std::function<void(int)>;

class TFileServerManager {
public:
    static constexpr qint64 ChunkSize = 1048576;

    TFileServerManager(); // settings::load()
    explicit TFileServerManager(const AppSettings& s, int refreshIntervalMs = 60000);
    ~TFileServerManager(); // stops and waits for the worker
    TFileServerManager(const TFileServerManager&) = delete;
    TFileServerManager& operator=(const TFileServerManager&) = delete;

    // fversion of the cached entry for the file-name part of fileName and targetOs (exact
    // match); empty when there is none. Never touches the server.
    QString GetVersion(const QString& fileName, const QString& targetOs) const;
    // True once the first refresh has completed.
    bool IsLoaded() const;
    // Asks the worker to refresh at its next wake-up instead of waiting for the interval.
    void RequestRefresh();

    // Never raise: false with the reason in errorText.
    bool Upload(const QString& localPath, const QString& targetOs, const QString& version,
                const QString& appTitle, const QString& note, QString& errorText,
                const ProgressCallback& onProgress);
    // Writes localPath + ".part" and renames it over localPath only when every part arrived.
    bool Download(const QString& localPath, const QString& targetOs, QString& errorText,
                  const ProgressCallback& onProgress);

    // The file-name part of a path (text after the last '/' or '\\').
    static QString fileNamePart(const QString& path);

private:
    struct Worker;
    AppSettings settings_;
    std::unique_ptr<Worker> worker_;
};
