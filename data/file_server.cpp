#include "file_server.h"

#include "mysql56_ex.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tessmark {

namespace {

QSqlDatabase newConnection(const QString& name, const AppSettings& s) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(settings::fileServerHost(s));
    db.setPort(s.fsPort);
    db.setDatabaseName(QStringLiteral("software_lib"));
    db.setUserName(s.fsUser);
    db.setPassword(s.fsPassword);
    // An unreachable host must not hold up the worker (and so the store's destruction) for long.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    return db;
}

QString errorText(const QSqlError& e) {
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

void check(bool ok, const QSqlQuery& q) {
    if (!ok)
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
}

void prepareOrThrow(QSqlQuery& q, const QString& sql) {
    check(q.prepare(sql), q);
}

// One file-server connection for the length of a scope, removed from Qt's registry afterwards.
class ScopedConnection {
public:
    ScopedConnection(const QString& prefix, const AppSettings& s)
        : name_(uniqueConnectionName(prefix)) {
        db_ = newConnection(name_, s);
    }
    ~ScopedConnection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// The columns are NOT NULL: a null QString would be bound as SQL NULL.
QString notNull(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

void report(const ProgressCallback& cb, int value) {
    if (cb)
        cb(value);
}

// Names the file server, never the password.
QString unreachable(const QSqlDatabase& db) {
    return QStringLiteral("无法连接文件服务器（%1:%2，数据库 software_lib，用户 %3）：%4")
        .arg(db.hostName())
        .arg(db.port())
        .arg(db.userName(), errorText(db.lastError()));
}

void openFileServer(QSqlDatabase& db) {
    if (!db.open())
        throw DbError(unreachable(db), db.lastError().nativeErrorCode().toInt());
}

void begin(QSqlDatabase& db) {
    if (!db.transaction())
        throw DbError(errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());
}

} // namespace

struct TFileServerManager::Worker {
    AppSettings settings;
    int intervalMs = 60000;
    std::function<quint64()> tick;
    mutable std::mutex lock; // guards files and state
    std::vector<TFileOnServer> files;
    RefreshState state;
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> stop{false};
    std::atomic<bool> refreshRequested{false};
    std::thread thread;

    void run() {
        ScopedConnection conn(QStringLiteral("tessmark-fs-worker"), settings);
        quint64 next = 0;
        quint64 retry = FirstRetryMs;
        while (!stop) {
            const quint64 now = tick();
            if (now >= next || refreshRequested.exchange(false)) {
                if (refresh(conn.db())) {
                    next = now + quint64(intervalMs);
                    retry = FirstRetryMs;
                } else {
                    next = now + retry;
                    retry = std::min(retry * 2, MaxRetryMs);
                }
            }
            {
                std::lock_guard<std::mutex> g(lock);
                state.lookedAt = now;
            }
            std::unique_lock<std::mutex> l(wakeLock);
            wake.wait_for(l, std::chrono::milliseconds(100),
                          [this] { return stop.load() || refreshRequested.load(); });
        }
    }

    void failed(const QString& why) {
        std::lock_guard<std::mutex> g(lock);
        ++state.attempts;
        ++state.failures;
        state.lastError = why;
    }

    // False when the list could not be read; the cache then keeps its last content.
    bool refresh(QSqlDatabase& db) {
        if (!db.isOpen() && !db.open()) {
            failed(unreachable(db));
            db.close();
            return false;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM files"))) {
            failed(errorText(q.lastError()));
            db.close();
            return false;
        }
        std::vector<TFileOnServer> fresh;
        fresh.reserve(100);
        while (q.next()) {
            fresh.push_back({q.value(QStringLiteral("fid")).toInt(),
                             q.value(QStringLiteral("fname")).toString(),
                             q.value(QStringLiteral("target_os")).toString(),
                             q.value(QStringLiteral("fversion")).toString()});
        }
        const QSqlError error = q.lastError();
        q.finish();
        db.close();
        if (error.type() != QSqlError::NoError) {
            failed(errorText(error));
            return false;
        }
        std::lock_guard<std::mutex> g(lock);
        files = std::move(fresh);
        ++state.attempts;
        state.lastError.clear();
        state.loaded = true;
        return true;
    }
};

TFileServerManager::TFileServerManager()
    : TFileServerManager(settings::load()) {}

TFileServerManager::TFileServerManager(const AppSettings& s, int refreshIntervalMs,
                                       std::function<quint64()> tick)
    : settings_(s)
    , worker_(std::make_unique<Worker>()) {
    EnsureClientLibrary();
    worker_->settings = s;
    worker_->intervalMs = refreshIntervalMs;
    worker_->tick = tick ? std::move(tick) : currentTick;
    worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

bool TFileServerManager::RefreshNow(QString& errorText) {
    errorText.clear();
    // On the caller's own connection: the worker's schedule stays as it was.
    ScopedConnection conn(QStringLiteral("tessmark-fs-refresh"), settings_);
    if (worker_->refresh(conn.db()))
        return true;
    errorText = refreshState().lastError;
    return false;
}

TFileServerManager::~TFileServerManager() {
    worker_->stop = true;
    worker_->wake.notify_all();
    worker_->thread.join();
}

QString TFileServerManager::fileNamePart(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype cut =
        std::max({path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')),
                  path.lastIndexOf(QLatin1Char(':'))});
#else
    // A backslash is an ordinary character of a file name here.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    return path.mid(cut + 1);
}

QString TFileServerManager::GetVersion(const QString& fileName, const QString& targetOs) const {
    const QString name = fileNamePart(fileName);
    std::lock_guard<std::mutex> g(worker_->lock);
    for (const TFileOnServer& f : worker_->files) {
        if (f.fname == name && f.target_os == targetOs)
            return f.fversion;
    }
    return {};
}

bool TFileServerManager::IsLoaded() const {
    std::lock_guard<std::mutex> g(worker_->lock);
    return worker_->state.loaded;
}

RefreshState TFileServerManager::refreshState() const {
    std::lock_guard<std::mutex> g(worker_->lock);
    return worker_->state;
}

void TFileServerManager::RequestRefresh() {
    worker_->refreshRequested = true;
    worker_->wake.notify_all();
}

bool TFileServerManager::Upload(const QString& localPath, const QString& targetOs,
                                const QString& version, const QString& appTitle,
                                const QString& note, QString& errorText,
                                const ProgressCallback& onProgress) {
    return UploadAll({localPath}, targetOs, version, appTitle, {note}, errorText, onProgress);
}

bool TFileServerManager::UploadAll(const QStringList& localPaths, const QString& targetOs,
                                   const QString& version, const QString& appTitle,
                                   const QStringList& notes, QString& errorText,
                                   const ProgressCallback& onProgress) {
    errorText.clear();
    for (const QString& path : localPaths) {
        if (!QFileInfo(path).isFile()) {
            errorText = QStringLiteral("要上传的文件不存在");
            return false;
        }
    }
    report(onProgress, 0);
    ScopedConnection conn(QStringLiteral("tessmark-fs-upload"), settings_);
    QSqlDatabase& db = conn.db();
    try {
        openFileServer(db);
        begin(db);
        for (qsizetype i = 0; i < localPaths.size(); ++i) {
            const QString& localPath = localPaths[i];
            const ProgressCallback progress = i == 0 ? onProgress : ProgressCallback();
            const QString name = fileNamePart(localPath);
            QSqlQuery q(db);
            prepareOrThrow(
                q, QStringLiteral("INSERT INTO files(fname, target_os, fversion, app_title, fnote) "
                                  "VALUES(:fname, :target_os, :fversion, :app_title, :fnote) "
                                  "ON DUPLICATE KEY UPDATE fversion=:fversion"));
            q.bindValue(QStringLiteral(":fname"), name);
            q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
            q.bindValue(QStringLiteral(":fversion"), notNull(version));
            q.bindValue(QStringLiteral(":app_title"), notNull(appTitle));
            q.bindValue(QStringLiteral(":fnote"), notNull(notes.value(i)));
            check(q.exec(), q);
            report(progress, 1);

            prepareOrThrow(
                q, QStringLiteral(
                       "SELECT fid FROM files WHERE fname=:fname AND target_os=:target_os"));
            q.bindValue(QStringLiteral(":fname"), name);
            q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
            check(q.exec(), q);
            if (!q.next())
                throw DbError(QStringLiteral("The file row vanished while uploading %1").arg(name));
            const qint32 fid = q.value(0).toInt();
            q.finish();
            report(progress, 2);

            prepareOrThrow(q, QStringLiteral("DELETE FROM file_data WHERE fid=:fid"));
            q.bindValue(QStringLiteral(":fid"), fid);
            check(q.exec(), q);

            prepareOrThrow(q, QStringLiteral("INSERT INTO file_data(fid, part_no, fdata) "
                                             "VALUES(:fid, :part_no, :fdata)"));
            q.bindValue(QStringLiteral(":fid"), fid);
            QFile file(localPath);
            if (!file.open(QIODevice::ReadOnly))
                throw DbError(
                    QStringLiteral("Cannot read %1: %2").arg(localPath, file.errorString()));
            const qint64 size = file.size();
            qint64 position = 0;
            qint32 part = 0;
            QByteArray chunk;
            while (position < size) {
                report(progress, int(double(position) / double(size) * 98.0) + 2);
                chunk.resize(ChunkSize);
                const qint64 n = file.read(chunk.data(), ChunkSize);
                if (n <= 0)
                    throw DbError(
                        QStringLiteral("Cannot read %1: %2").arg(localPath, file.errorString()));
                chunk.resize(n);
                q.bindValue(QStringLiteral(":part_no"), part);
                q.bindValue(QStringLiteral(":fdata"), chunk);
                check(q.exec(), q);
                position += n;
                ++part;
            }
        }
        if (!db.commit())
            throw DbError(tessmark::errorText(db.lastError()),
                          db.lastError().nativeErrorCode().toInt());
        // The end is reported only once the server holds the files.
        report(onProgress, -1);
        return true;
    } catch (const DbError& e) {
        errorText = e.message();
        db.rollback();
        return false;
    }
}

bool TFileServerManager::Download(const QString& localPath, const QString& targetOs,
                                  QString& errorText, const ProgressCallback& onProgress) {
    return DownloadAll({localPath}, targetOs, errorText, onProgress);
}

bool TFileServerManager::DownloadAll(const QStringList& localPaths, const QString& targetOs,
                                     QString& errorText, const ProgressCallback& onProgress,
                                     int* missing, QStringList* versions) {
    errorText.clear();
    if (missing)
        *missing = -1;
    if (versions)
        versions->clear();
    report(onProgress, 0);
    ScopedConnection conn(QStringLiteral("tessmark-fs-download"), settings_);
    QSqlDatabase& db = conn.db();
    QStringList parts; // the .part files created so far
    const auto removeParts = [&] {
        for (const QString& p : parts)
            QFile::remove(p);
    };
    try {
        openFileServer(db);
        // Every read of this transaction sees the same state, also on a server whose default
        // is another isolation level: files published together are read together.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        check(q.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ")), q);
        begin(db);
        prepareOrThrow(q, QStringLiteral("SELECT fid, (SELECT count(*) FROM file_data D WHERE "
                                         "D.fid=F.fid) as cnt, fversion FROM files F WHERE "
                                         "fname=:fname AND target_os=:target_os"));
        std::vector<std::pair<qint32, int>> found; // fid and part count of each file
        for (qsizetype i = 0; i < localPaths.size(); ++i) {
            const QString name = fileNamePart(localPaths[i]);
            q.bindValue(QStringLiteral(":fname"), name);
            q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
            check(q.exec(), q);
            if (!q.next()) {
                if (missing)
                    *missing = int(i);
                throw DbError(
                    QStringLiteral("文件服务器上没有文件 %1（目标系统 %2）").arg(name, targetOs));
            }
            found.emplace_back(q.value(0).toInt(), q.value(1).toInt());
            if (versions)
                versions->append(q.value(2).toString());
            q.finish();
        }
        if (!found.empty())
            report(onProgress, 100 / (found.front().second + 1));

        prepareOrThrow(
            q, QStringLiteral("SELECT fdata FROM file_data WHERE fid=:fid AND part_no=:part_no"));
        for (qsizetype f = 0; f < localPaths.size(); ++f) {
            const ProgressCallback progress = f == 0 ? onProgress : ProgressCallback();
            const auto [fid, cnt] = found[size_t(f)];
            const QString partPath = localPaths[f] + QStringLiteral(".part");
            // Whatever lies there (a stale part, a planted link) goes; unlinking never follows
            // a link. The part is then created anew or not at all.
            QFile::remove(partPath);
            QFile file(partPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw DbError(
                    QStringLiteral("Cannot create %1: %2").arg(partPath, file.errorString()));
            parts << partPath;
            q.bindValue(QStringLiteral(":fid"), fid);
            for (int i = 0; i < cnt; ++i) {
                q.bindValue(QStringLiteral(":part_no"), i);
                check(q.exec(), q);
                if (!q.next())
                    throw DbError(QStringLiteral("Part %1 of %2 (%3) is missing on the file server")
                                      .arg(i)
                                      .arg(fileNamePart(localPaths[f]), targetOs));
                const QByteArray data = q.value(0).toByteArray();
                q.finish();
                if (file.write(data) != data.size())
                    throw DbError(
                        QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
                report(progress, (i + 2) * 100 / (cnt + 1));
            }
            if (!file.flush())
                throw DbError(
                    QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
            file.close();
        }
        db.commit();
        // Only complete files take their real names (rename replaces atomically, and replaces
        // a link itself rather than what it points to).
        for (qsizetype f = 0; f < localPaths.size(); ++f) {
            std::error_code ec;
            std::filesystem::rename(parts[f].toStdString(), localPaths[f].toStdString(), ec);
            if (ec)
                throw DbError(
                    QStringLiteral("Cannot move %1 to %2: %3")
                        .arg(parts[f], localPaths[f], QString::fromStdString(ec.message())));
        }
        report(onProgress, -1);
        return true;
    } catch (const DbError& e) {
        errorText = e.message();
        removeParts();
        if (db.isOpen())
            db.rollback();
        return false;
    }
}

} // namespace tessmark
