// The file server: whole files stored in 1 MiB parts in software_lib, with a cached file list
// refreshed by a worker thread.
#pragma once

#include "settings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tessmark {

struct TFileOnServer {
    qint32 fid = 0;
    QString fname;
    QString target_os;
    QString fversion;
};

// Positions 0..100, then -1 when a transfer finished successfully. Called on the caller's thread.
using ProgressCallback = std::function<void(int)>;

// What the worker has done so far, for the version check's messages and for tests.
struct RefreshState {
    int attempts = 0;     // refreshes tried
    int failures = 0;     // of which failed
    quint64 lookedAt = 0; // tick of the worker's latest look at its schedule
    QString lastError;    // why the latest refresh failed; empty after a success
    bool loaded = false;  // a refresh has completed
};

class TFileServerManager {
public:
    static constexpr qint64 ChunkSize = 1048576;
    // After a failed refresh the worker tries again after FirstRetryMs, doubling the pause while
    // the failures go on, up to MaxRetryMs: a wrong password must not flood the server's log.
    static constexpr quint64 FirstRetryMs = 100;
    static constexpr quint64 MaxRetryMs = 30000;

    TFileServerManager(); // settings::load()
    // tick: the millisecond clock the worker schedules by (default currentTick).
    explicit TFileServerManager(const AppSettings& s, int refreshIntervalMs = 60000,
                                std::function<quint64()> tick = {});
    ~TFileServerManager(); // stops and waits for the worker
    TFileServerManager(const TFileServerManager&) = delete;
    TFileServerManager& operator=(const TFileServerManager&) = delete;

    // fversion of the cached entry for the file-name part of fileName and targetOs (exact
    // match); empty when there is none. Never touches the server.
    QString GetVersion(const QString& fileName, const QString& targetOs) const;
    // True once the first refresh has completed.
    bool IsLoaded() const;
    RefreshState refreshState() const;
    // Asks the worker to refresh at its next wake-up instead of waiting for the interval.
    void RequestRefresh();
    // Reads the file list now, on the caller's thread and its own connection, and puts it in
    // the cache; the worker keeps its schedule. False with the reason when it could not.
    bool RefreshNow(QString& errorText);

    // Never raise: false with the reason in errorText.
    bool Upload(const QString& localPath, const QString& targetOs, const QString& version,
                const QString& appTitle, const QString& note, QString& errorText,
                const ProgressCallback& onProgress);
    // Stores several files, in this order, in one transaction: the server holds all of them or
    // none. notes[i] goes with localPaths[i]. onProgress follows the first file only.
    bool UploadAll(const QStringList& localPaths, const QString& targetOs, const QString& version,
                   const QString& appTitle, const QStringList& notes, QString& errorText,
                   const ProgressCallback& onProgress);
    // Writes localPath + ".part" (created anew, never through a link) and renames it over
    // localPath only when every part arrived.
    bool Download(const QString& localPath, const QString& targetOs, QString& errorText,
                  const ProgressCallback& onProgress);
    // Downloads several files from one consistent state of the server, so files published
    // together arrive together. Every file is looked up before any is transferred; when the
    // server holds one of them not, *missing (if given) is its index. The local files appear
    // only when all arrived. onProgress follows the first file only. versions (if given)
    // receives the fversion of each file as that same state of the server holds it.
    bool DownloadAll(const QStringList& localPaths, const QString& targetOs, QString& errorText,
                     const ProgressCallback& onProgress, int* missing = nullptr,
                     QStringList* versions = nullptr);

    // The file-name part of a path: the text after the last '/' (and, on Windows, '\\' or ':').
    static QString fileNamePart(const QString& path);

private:
    struct Worker;
    AppSettings settings_;
    std::unique_ptr<Worker> worker_;
};

} // namespace tessmark
