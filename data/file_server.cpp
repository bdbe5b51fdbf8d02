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

namespace {

QSqlDatabase newConnection(const QString& name, const AppSettings& s) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(s.dbHost);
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

} // namespace

struct TFileServerManager::Worker {
    AppSettings settings;
    int intervalMs;
    mutable std::mutex lock; // guards files and loaded
    std::vector<TFileOnServer> files;
    bool loaded = false;
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> stop{false};
    std::atomic<bool> refreshRequested{false};
    std::thread thread;

    void run() {
        ScopedConnection conn(QStringLiteral("tessmark-fs-worker"), settings);
        quint64 nextRefresh = 0;
        while (!stop) {
            const quint64 now = currentTick();
            if (now >= nextRefresh || refreshRequested.exchange(false)) {
                if (refresh(conn.db()))
                    nextRefresh = now + quint64(intervalMs);
            }
            std::unique_lock<std::mutex> l(wakeLock);
            wake.wait_for(l, std::chrono::milliseconds(100),
                          [this] { return stop.load() || refreshRequested.load(); });
        }
    }

    // False when the list could not be read; the cache then keeps its last content.
    bool refresh(QSqlDatabase& db) {
        if (!db.isOpen() && !db.open()) {
            db.close();
            return false;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM files"))) {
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
        const bool complete = q.lastError().type() == QSqlError::NoError;
        q.finish();
        db.close();
        if (!complete)
            return false;
        std::lock_guard<std::mutex> g(lock);
        files = std::move(fresh);
        loaded = true;
        return true;
    }
};

TFileServerManager::TFileServerManager()
    : TFileServerManager(settings::load()) {}

TFileServerManager::TFileServerManager(const AppSettings& s, int refreshIntervalMs)
    : settings_(s)
    , worker_(std::make_unique<Worker>()) {
    EnsureClientLibrary();
    worker_->settings = s;
    worker_->intervalMs = refreshIntervalMs;
    worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

TFileServerManager::~TFileServerManager() {
    worker_->stop = true;
    worker_->wake.notify_all();
    worker_->thread.join();
}

QString TFileServerManager::fileNamePart(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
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
    return worker_->loaded;
}

void TFileServerManager::RequestRefresh() {
    worker_->refreshRequested = true;
    worker_->wake.notify_all();
}

bool TFileServerManager::Upload(const QString& localPath, const QString& targetOs,
                                const QString& version, const QString& appTitle,
                                const QString& note, QString& errorText,
                                const ProgressCallback& onProgress) {
    errorText.clear();
    if (!QFileInfo(localPath).isFile()) {
        errorText = QStringLiteral("要上传的文件不存在");
        return false;
    }
    report(onProgress, 0);
    const QString name = fileNamePart(localPath);
    ScopedConnection conn(QStringLiteral("tessmark-fs-upload"), settings_);
    QSqlDatabase& db = conn.db();
    try {
        openOrThrow(db);
        if (!db.transaction())
            throw DbError(::errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());

        QSqlQuery q(db);
        prepareOrThrow(
            q, QStringLiteral("INSERT INTO files(fname, target_os, fversion, app_title, fnote) "
                              "VALUES(:fname, :target_os, :fversion, :app_title, :fnote) "
                              "ON DUPLICATE KEY UPDATE fversion=:fversion"));
        q.bindValue(QStringLiteral(":fname"), name);
        q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
        q.bindValue(QStringLiteral(":fversion"), notNull(version));
        q.bindValue(QStringLiteral(":app_title"), notNull(appTitle));
        q.bindValue(QStringLiteral(":fnote"), notNull(note));
        check(q.exec(), q);
        report(onProgress, 1);

        prepareOrThrow(
            q, QStringLiteral("SELECT fid FROM files WHERE fname=:fname AND target_os=:target_os"));
        q.bindValue(QStringLiteral(":fname"), name);
        q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
        check(q.exec(), q);
        if (!q.next())
            throw DbError(QStringLiteral("The file row vanished while uploading %1").arg(name));
        const qint32 fid = q.value(0).toInt();
        q.finish();
        report(onProgress, 2);

        prepareOrThrow(q, QStringLiteral("DELETE FROM file_data WHERE fid=:fid"));
        q.bindValue(QStringLiteral(":fid"), fid);
        check(q.exec(), q);

        prepareOrThrow(q, QStringLiteral("INSERT INTO file_data(fid, part_no, fdata) "
                                         "VALUES(:fid, :part_no, :fdata)"));
        q.bindValue(QStringLiteral(":fid"), fid);
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Cannot read %1: %2").arg(localPath, file.errorString()));
        const qint64 size = file.size();
        qint64 position = 0;
        qint32 part = 0;
        QByteArray chunk;
        while (position < size) {
            report(onProgress, int(double(position) / double(size) * 98.0) + 2);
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
        if (!db.commit())
            throw DbError(::errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());
        // The end is reported only once the server holds the file.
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
    errorText.clear();
    report(onProgress, 0);
    const QString name = fileNamePart(localPath);
    const QString partPath = localPath + QStringLiteral(".part");
    ScopedConnection conn(QStringLiteral("tessmark-fs-download"), settings_);
    QSqlDatabase& db = conn.db();
    QFile file(partPath);
    try {
        openOrThrow(db);
        if (!db.transaction())
            throw DbError(::errorText(db.lastError()), db.lastError().nativeErrorCode().toInt());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        prepareOrThrow(q, QStringLiteral("SELECT fid, (SELECT count(*) FROM file_data D WHERE "
                                         "D.fid=F.fid) as cnt FROM files F WHERE fname=:fname "
                                         "AND target_os=:target_os"));
        q.bindValue(QStringLiteral(":fname"), name);
        q.bindValue(QStringLiteral(":target_os"), notNull(targetOs));
        check(q.exec(), q);
        if (!q.next())
            throw DbError(
                QStringLiteral("文件服务器上没有文件 %1（目标系统 %2）").arg(name, targetOs));
        const qint32 fid = q.value(0).toInt();
        const int cnt = q.value(1).toInt();
        q.finish();
        report(onProgress, 100 / (cnt + 1));

        prepareOrThrow(
            q, QStringLiteral("SELECT fdata FROM file_data WHERE fid=:fid AND part_no=:part_no"));
        q.bindValue(QStringLiteral(":fid"), fid);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DbError(QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
        for (int i = 0; i < cnt; ++i) {
            q.bindValue(QStringLiteral(":part_no"), i);
            check(q.exec(), q);
            if (!q.next())
                throw DbError(QStringLiteral("Part %1 of %2 (%3) is missing on the file server")
                                  .arg(i)
                                  .arg(name, targetOs));
            const QByteArray data = q.value(0).toByteArray();
            q.finish();
            if (file.write(data) != data.size())
                throw DbError(
                    QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
            report(onProgress, (i + 2) * 100 / (cnt + 1));
        }
        if (!file.flush())
            throw DbError(QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
        file.close();
        db.commit();
        // Only a complete file takes the real name (rename replaces atomically).
        std::error_code ec;
        std::filesystem::rename(partPath.toStdString(), localPath.toStdString(), ec);
        if (ec)
            throw DbError(QStringLiteral("Cannot move %1 to %2: %3")
                              .arg(partPath, localPath, QString::fromStdString(ec.message())));
        report(onProgress, -1);
        return true;
    } catch (const DbError& e) {
        errorText = e.message();
        file.close();
        QFile::remove(partPath);
        if (db.isOpen())
            db.rollback();
        return false;
    }
}
