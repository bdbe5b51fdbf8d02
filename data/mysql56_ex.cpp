#include "mysql56_ex.h"

#include <QAtomicInteger>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <mysql.h>

namespace tessmark {

namespace {

QString errorText(const QSqlError& e) {
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

MYSQL* nativeHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver registers the handle under the struct's own name with MariaDB's headers.
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "MYSQL*") != 0 && qstrcmp(v.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL* const*>(v.data());
}

} // namespace

bool isConnectionLost(int code) {
    return code == 2006 /* CR_SERVER_GONE_ERROR */ || code == 2013 /* CR_SERVER_LOST */ ||
           code == 2055 /* CR_SERVER_LOST_EXTENDED */ || code == 1927 /* ER_CONNECTION_KILLED */ ||
           code == 4031 /* ER_CLIENT_INTERACTION_TIMEOUT */;
}

bool isServerLost(int code) {
    return isConnectionLost(code) || code == kNodeNotReady;
}

void EnsureClientLibrary() {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
            failure = QStringLiteral("Qt's MySQL driver (QMYSQL) is not installed; install the "
                                     "package libqt6sql6-mysql. Drivers found: %1")
                          .arg(QSqlDatabase::drivers().join(QStringLiteral(", ")));
            return;
        }
        const QString probe = QStringLiteral("tessmark-driver-probe");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), probe);
            if (!db.isValid())
                failure = QStringLiteral("Qt's MySQL driver (QMYSQL) could not be loaded; check "
                                         "that the MariaDB client library libmariadb3 is "
                                         "installed");
        }
        QSqlDatabase::removeDatabase(probe);
    });
    if (!failure.isEmpty())
        throw DbError(failure);
}

quint64 currentTick() {
    return quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

QString uniqueConnectionName(const QString& prefix) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1-%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1) + 1);
}

void openOrThrow(QSqlDatabase& db) {
    if (db.open())
        return;
    const QSqlError e = db.lastError();
    throw DbError(QStringLiteral("Cannot connect to database %1 on %2:%3 as %4: %5")
                      .arg(db.databaseName(), db.hostName())
                      .arg(db.port())
                      .arg(db.userName(), errorText(e)),
                  e.nativeErrorCode().toInt());
}

// ---------------------------------------------------------------------------------------------

SqlQuery::SqlQuery(QSqlDatabase db, std::function<bool(int code)> reconnect)
    : db_(std::move(db))
    , q_(db_)
    , reconnect_(std::move(reconnect)) {}

void SqlQuery::setText(const QString& text) {
    lines_ = QStringList{text};
    binds_.clear();
}

void SqlQuery::addLine(const QString& line) {
    lines_ << line;
}

void SqlQuery::bind(const QString& name, const QVariant& value) {
    for (auto& [n, v] : binds_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    binds_.emplace_back(name, value);
}

namespace {

// Values written into a statement's text at most (a template's text is bound, not written in:
// escaped, it could outgrow the server's packet limit that the bound bytes fit).
constexpr qsizetype kMaxInlineChars = 64 * 1024;

// The value as an SQL literal, escaped by the driver; empty for a value that is bound instead.
QString literal(const QSqlDatabase& db, const QVariant& v) {
    // A null text is NULL, as Qt binds it.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull()))
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toString();
    case QMetaType::QString: {
        // As its UTF-8 bytes: the driver escapes bytes with the client library, which follows
        // the session's NO_BACKSLASH_ESCAPES; its own escaping of a QString does not.
        QSqlField f(QString(), QMetaType::fromType<QByteArray>());
        f.setValue(v.toString().toUtf8());
        return db.driver()->formatValue(f);
    }
    default:
        return {}; // bytes, dates, ...: bound, exactly as given
    }
}

// The statement with the values of its :name placeholders written in; empty when one of them
// is not written in (see literal) or is not bound. Qt writes values in the same way itself for
// a driver without prepared statements; its MySQL driver always prepares on the server, which
// costs a round trip (and a statement close) more than the statement itself.
QString inlined(const QSqlDatabase& db, const QString& sql,
                const std::vector<std::pair<QString, QVariant>>& binds) {
    QString out;
    out.reserve(sql.size() + 64);
    qsizetype values = 0;
    QChar quote; // inside '...', "..." or `...`: a colon there is text
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == u'\\' && quote != u'`' && i + 1 < sql.size())
                out += sql[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            quote = c;
        if (c != u':' || i + 1 >= sql.size() || !(sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
            ++end;
        const QStringView name = QStringView(sql).sliced(i + 1, end - i - 1);
        const auto bound = std::find_if(binds.begin(), binds.end(),
                                        [&](const auto& b) { return b.first == name; });
        if (bound == binds.end())
            return {};
        const QString value = literal(db, bound->second);
        values += value.size();
        if (value.isEmpty() || values > kMaxInlineChars)
            return {};
        out += value;
        i = end - 1;
    }
    return out;
}

} // namespace

void SqlQuery::open() {
    run(true, false);
}
void SqlQuery::exec() {
    run(true, true);
}

bool SqlQuery::attempt(bool forward, bool inlineValues) {
    q_ = QSqlQuery(db_);
    q_.setForwardOnly(forward);
    const QString sql = text();
    if (binds_.empty())
        return q_.exec(sql); // plain text protocol: cheaper when there is nothing to bind
    // A statement without rows to read: its values written into its text, one round trip.
    if (inlineValues) {
        if (const QString direct = inlined(db_, sql, binds_); !direct.isEmpty())
            return q_.exec(direct);
    }
    if (!q_.prepare(sql))
        return false;
    for (const auto& [name, value] : binds_)
        q_.bindValue(QLatin1Char(':') + name, value);
    return q_.exec();
}

void SqlQuery::run(bool forward, bool inlineValues) {
    if (attempt(forward, inlineValues))
        return;
    QSqlError e = q_.lastError();
    // A lost server connection invalidates prepared statements: reconnect, prepare again.
    const int code = e.nativeErrorCode().toInt();
    if (isServerLost(code) && reconnect_ && reconnect_(code)) {
        if (attempt(forward, inlineValues))
            return;
        e = q_.lastError();
    }
    throw DbError(errorText(e), e.nativeErrorCode().toInt());
}

// ---------------------------------------------------------------------------------------------

TMySQL56ConnEx::TMySQL56ConnEx(const TMySQL56ConnParams& params)
    : params_(params) {
    EnsureClientLibrary();
    name_ = uniqueConnectionName(QStringLiteral("tessmark-%1").arg(params.DatabaseName));
    servers_ = settings::parseHosts(params.HostName, params.Port, &serversError_);
    if (servers_.empty())
        servers_.push_back({params.HostName, params.Port}); // never opened: see open()
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
    db_.setHostName(servers_.front().host);
    db_.setPort(servers_.front().port);
    db_.setDatabaseName(params.DatabaseName);
    db_.setUserName(params.UserName);
    db_.setPassword(params.Password);
    // No MYSQL_OPT_RECONNECT: a lost session is replaced by checkSession, which sets the new one
    // up before anything runs on it. No CLIENT_FOUND_ROWS: an UPDATE reports the rows it really
    // changed.
    db_.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
}

TMySQL56ConnEx::~TMySQL56ConnEx() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool TMySQL56ConnEx::isOpen() const {
    return db_.isOpen();
}

void TMySQL56ConnEx::open() {
    if (db_.isOpen())
        return;
    if (!serversError_.isEmpty())
        throw DbError(serversError_);
    if (servers_.size() == 1) {
        openOrThrow(db_); // the driver sets the character set utf8mb4 on every new session
    } else {
        // A cluster: the current node first, then the others in the list's order.
        QStringList failures;
        int code = 0;
        for (size_t k = 0; k < servers_.size() && !db_.isOpen(); ++k) {
            const size_t i = (current_ + k) % servers_.size();
            db_.setHostName(servers_[i].host);
            db_.setPort(servers_[i].port);
            QString why;
            if (db_.open() && nodeReady(&why)) {
                current_ = i;
            } else if (db_.isOpen()) {
                db_.close();
                failures << settings::endpointText(servers_[i]) + QStringLiteral(": ") + why;
                code = kNodeNotReady;
            } else {
                const QSqlError e = db_.lastError();
                failures << settings::endpointText(servers_[i]) + QStringLiteral(": ") +
                                errorText(e);
                code = e.nativeErrorCode().toInt();
            }
        }
        if (!db_.isOpen())
            throw DbError(QStringLiteral("Cannot connect to database %1 on any of %2 servers "
                                         "as %3: %4")
                              .arg(params_.DatabaseName)
                              .arg(servers_.size())
                              .arg(params_.UserName, failures.join(QStringLiteral("; "))),
                          code);
    }
    MYSQL* h = nativeHandle(db_);
    sessionId_ = h ? mysql_thread_id(h) : 0;
    inTransaction_ = false;
    try {
        ExecuteDirect(QStringLiteral("SET SESSION AUTOCOMMIT=1"));
        if (servers_.size() > 1) {
            // A node applies the others' commits a little after they return: a read waits
            // until this node has caught up, so what was written anywhere is seen here.
            ExecuteDirect(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        }
        setUpSession();
    } catch (...) {
        // A session that is not set up must not be used.
        db_.close();
        throw;
    }
}

bool TMySQL56ConnEx::nodeReady(QString* why) {
    // A node outside the cluster's primary component accepts connections but no statements;
    // SHOW is one of the few it answers. A server without Galera has no such variable.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_ready'"))) {
        *why = errorText(q.lastError());
        return false;
    }
    if (!q.next() || q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0)
        return true;
    *why = QStringLiteral("the node is not part of the cluster (wsrep_ready is %1)")
               .arg(q.value(1).toString());
    return false;
}

void TMySQL56ConnEx::close() {
    db_.close();
    inTransaction_ = false;
}

bool TMySQL56ConnEx::checkSession() {
    ++pings_;
    MYSQL* h = nativeHandle(db_);
    if (h && mysql_ping(h) == 0 && mysql_thread_id(h) == sessionId_)
        return true;
    if (inTransaction_) {
        // A server error in answer to the ping is the transaction's: a Galera node that aborted
        // it for a conflicting commit of another node reports 1213 on the next command, which
        // may be this ping. Swallowed here, the transaction's next statements would run alone,
        // outside any transaction, and a COMMIT would "succeed" with nothing in it.
        const unsigned code = h ? mysql_errno(h) : 0;
        if (code > 0 && code < 2000 && !isConnectionLost(int(code)))
            throw DbError(QString::fromUtf8(mysql_error(h)), int(code));
        return false; // the server dropped the transaction with the session
    }
    dropLostSession();
    try {
        open();
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void TMySQL56ConnEx::dropLostSession() {
    db_.close();
    inTransaction_ = false;
    // A node that lost the session is likely gone; the next one is tried first.
    current_ = (current_ + 1) % servers_.size();
}

bool TMySQL56ConnEx::replaceSession(int code) {
    if (code != kNodeNotReady)
        return checkSession();
    // The node answers pings but nothing else: the transaction, if any, is the caller's to
    // run again (see runTransaction); outside one the statement moves on with a new session.
    if (inTransaction_)
        return false;
    dropLostSession();
    try {
        open();
    } catch (const DbError&) {
        return false;
    }
    return true;
}

std::unique_ptr<SqlQuery> TMySQL56ConnEx::NewQuery() {
    open();
    return std::make_unique<SqlQuery>(db_, [this](int code) { return replaceSession(code); });
}

void TMySQL56ConnEx::ExecuteDirect(const QString& sql) {
    if (sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("SQL statement not set"));
    // The outcome is not examined: a session that cannot be restored fails the statement below.
    // Inside a transaction a ping cannot restore anything (a lost session took the transaction
    // with it) and the statement reports what the ping would have: it is left out there.
    if (db_.isOpen() && !inTransaction_ && tick_() > lastStatementTick_)
        checkSession();
    if (!db_.isOpen())
        open();
    runDirect(sql);
}

void TMySQL56ConnEx::runDirect(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
        const QSqlError e = q.lastError();
        throw DbError(errorText(e), e.nativeErrorCode().toInt());
    }
    lastStatementTick_ = tick_();
}

void TMySQL56ConnEx::StartTransaction() {
    // No ping first: nothing is under way yet, so a session lost since the last statement is
    // replaced when START TRANSACTION itself finds it gone, as the ping would have (one round
    // trip less per transaction).
    if (!db_.isOpen())
        open();
    try {
        runDirect(QStringLiteral("START TRANSACTION"));
    } catch (const DbError& e) {
        if (!isServerLost(e.code()))
            throw;
        dropLostSession();
        open();
        runDirect(QStringLiteral("START TRANSACTION"));
    }
    inTransaction_ = true;
}

void TMySQL56ConnEx::Commit() {
    // Whatever the outcome, the server has ended the transaction (a lost session took it along).
    const auto ended = qScopeGuard([this] { inTransaction_ = false; });
    ExecuteDirect(QStringLiteral("COMMIT"));
}

void TMySQL56ConnEx::Rollback() {
    inTransaction_ = false;
    ExecuteDirect(QStringLiteral("ROLLBACK"));
}

} // namespace tessmark
