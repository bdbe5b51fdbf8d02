// Connection layer on Qt SQL: a MySQL connection with utf8mb4, automatic reconnection,
// autocommit on the server and a ping before each direct statement outside a transaction.
//
// The reconnection is ours, not the client library's: the library would open a new session
// inside a ping or a statement and run the next statement there before anyone could switch
// autocommit on again (a server whose global autocommit is off then keeps every change of that
// session uncommitted until it ends). Every session we open is set up the same way first.
#pragma once

#include "db_error.h"
#include "settings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace tessmark {

struct TMySQL56ConnParams {
    QString HostName; // one server or a list of cluster nodes (settings::parseHosts)
    quint16 Port = 0; // for every server of HostName without a port of its own
    QString DatabaseName;
    QString UserName;
    QString Password;
};

// Checks once per process that Qt's MySQL driver loads (throws DbError naming what is missing).
// Reading BLOB parts fast needs the allocator tuning every executable's main() makes
// (common/allocator.h).
void EnsureClientLibrary();

// Milliseconds since the machine started.
quint64 currentTick();

// A unique Qt connection name; Qt SQL connections belong to the thread that opened them.
QString uniqueConnectionName(const QString& prefix);

// Opens db or throws DbError naming host, port and database (never the password).
void openOrThrow(QSqlDatabase& db);

// Client error codes after which the server connection is gone and a new one may succeed.
bool isConnectionLost(int code);

// A cluster node that is up but not part of the cluster's primary component (it left it, or
// has not joined yet) answers every statement with this: "WSREP has not yet prepared node for
// application use".
inline constexpr int kNodeNotReady = 1047;

// The connection is lost or its node is of no use any more: either way the client goes on on
// the next server of the list, as it does when a node is gone.
bool isServerLost(int code);

// A statement built line by line with named parameters (":name"), run on one connection.
// A statement that fails because the server connection was lost (or its node left the cluster)
// outside an explicit transaction is prepared again and retried once, on a new session.
class SqlQuery {
public:
    // reconnect: given the error's code, restores a session the statement can run on; false
    // when it must not or cannot.
    explicit SqlQuery(QSqlDatabase db, std::function<bool(int code)> reconnect = {});
    void setText(const QString& text);
    void addLine(const QString& line);
    QString text() const { return lines_.join(QLatin1Char('\n')); }
    void bind(const QString& name, const QVariant& value);

    // Runs a statement that returns rows; positioned before the first row.
    void open();
    // Runs a statement without result. Its values are written into its text (escaped by the
    // driver) where they are numbers or texts of modest size: one round trip instead of two.
    void exec();
    bool next() { return q_.next(); }
    QVariant value(const QString& column) const { return q_.value(column); }
    QVariant value(int index) const { return q_.value(index); }
    bool isNull(const QString& column) const { return q_.isNull(column); }
    int rowsAffected() const { return q_.numRowsAffected(); }
    QVariant lastInsertId() const { return q_.lastInsertId(); }
    void close() { q_.finish(); }
    QSqlQuery& raw() { return q_; }

private:
    bool attempt(bool forward, bool inlineValues);
    void run(bool forward, bool inlineValues);
    QSqlDatabase db_;
    QSqlQuery q_;
    QStringList lines_;
    std::vector<std::pair<QString, QVariant>> binds_;
    std::function<bool(int code)> reconnect_;
};

class TMySQL56ConnEx {
public:
    explicit TMySQL56ConnEx(const TMySQL56ConnParams& params);
    virtual ~TMySQL56ConnEx();
    TMySQL56ConnEx(const TMySQL56ConnEx&) = delete;
    TMySQL56ConnEx& operator=(const TMySQL56ConnEx&) = delete;

    const TMySQL56ConnParams& params() const { return params_; }
    // A query on this connection; opens the connection when it is not open yet.
    std::unique_ptr<SqlQuery> NewQuery();
    void StartTransaction();
    void Commit();
    void Rollback();
    // A direct statement: ping first when the tick moved since the last one.
    void ExecuteDirect(const QString& sql);
    quint64 LastStatementTick() const { return lastStatementTick_; }
    bool isOpen() const;
    void open();
    void close();
    bool inExplicitTransaction() const { return inTransaction_; }
    // Gives up a session the server lost (the transaction in it is gone with it): the next
    // statement opens a new one, on the next server of the list first.
    void dropLostSession();
    // The server of the list the session is (or will next be) opened on.
    const DbEndpoint& currentServer() const { return servers_[current_]; }

    // The millisecond tick the ping rule reads (default currentTick); tests put a clock of
    // their own here.
    void setTickSource(std::function<quint64()> tick) { tick_ = std::move(tick); }
    // Pings sent to the server so far.
    int pingCount() const { return pings_; }

protected:
    // Runs on every new session, after the layer's own set-up and before anything else runs on
    // it; an error closes the session again.
    virtual void setUpSession() {}

private:
    // Pings the session; a lost one is replaced by a new session set up as at connect, unless
    // an explicit transaction would silently be lost with it. True when the session is usable.
    // Throws the server's error when it answers the ping inside a transaction with one.
    bool checkSession();
    // After a statement failed with `code` (isServerLost): a session to run it again on. A node
    // that left the cluster is given up for the next one, outside a transaction only.
    bool replaceSession(int code);
    // The node of a cluster list the session was just opened on takes part in the cluster.
    bool nodeReady(QString* why);
    // The statement on the open session as it is, no ping.
    void runDirect(const QString& sql);
    TMySQL56ConnParams params_;
    std::vector<DbEndpoint> servers_; // never empty
    QString serversError_;            // a malformed host list, refused at open()
    size_t current_ = 0;
    QString name_;
    QSqlDatabase db_;
    std::function<quint64()> tick_ = currentTick;
    quint64 lastStatementTick_ = 0;
    unsigned long sessionId_ = 0; // the server's id of the session we set up
    int pings_ = 0;
    bool inTransaction_ = false;
};

} // namespace tessmark
