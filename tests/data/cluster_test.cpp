// The connection layer on a three-node Galera cluster (ctest fixture "sandbox_cluster", set up
// by tests/common/sandbox_fixture.sh): clients spread over the nodes take counter blocks, one
// node is killed with kill -9 halfway, and the clients go on on the others.
#include "counters.h"
#include "smart_db.h"
#include "transaction_retry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tessmark;

namespace {

// The cluster's settings. The file-server account, which may do anything on the sandbox, also
// writes the test's own table of what was taken.
AppSettings clusterSettings() {
    AppSettings s = settings::load();
    s.dbHost = qEnvironmentVariable("TESSMARK_CLUSTER_DB_HOST");
    s.fsPort = quint16(qEnvironmentVariable("TESSMARK_CLUSTER_FS_PORT").toUInt());
    s.dbUser = s.fsUser;
    s.dbPassword = s.fsPassword;
    return s;
}

// The same list started at node `first`, so clients begin on different nodes.
QString rotated(const QString& hosts, int first) {
    QStringList list = hosts.split(QLatin1Char(','));
    std::rotate(list.begin(), list.begin() + first % list.size(), list.end());
    return list.join(QLatin1Char(','));
}

qint64 scalar(TSmartDB& db, const QString& sql) {
    auto q = db.NewQuery();
    q->setText(sql);
    q->open();
    if (!q->next())
        throw DbError(QStringLiteral("no row: ") + sql);
    return q->value(0).toLongLong();
}

QString nodeName(TSmartDB& db) {
    auto q = db.NewQuery();
    q->setText(QStringLiteral("SELECT @@wsrep_node_name"));
    q->open();
    return q->next() ? q->value(0).toString() : QString();
}

// A TCP port on 127.0.0.1 that refuses connections while this object lives (bound, never
// listening, so no one else takes it meanwhile).
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no refusing port");
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// A list whose first servers are gone opens on the first that answers; when none answers the
// error names every server and why.
TEST(ClusterConnection, OpensOnTheFirstServerThatAnswers) {
    const AppSettings s = clusterSettings();
    RefusingPort dead1, dead2;
    const QString deadList =
        QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(dead1.port()).arg(dead2.port());
    AppSettings withDead = s;
    withDead.dbHost = deadList + u',' + s.dbHost;
    TSmartDB db(withDead);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT 1")), 1);
    EXPECT_EQ(db.currentServer(), settings::parseHosts(s.dbHost, 0, nullptr).front());

    AppSettings allDead = s;
    allDead.dbHost = deadList;
    TSmartDB none(allDead);
    try {
        none.open();
        FAIL() << "opened on a list of refusing ports";
    } catch (const DbError& e) {
        for (const RefusingPort* p : {&dead1, &dead2})
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(p->port())))
                << e.what();
        EXPECT_FALSE(e.message().contains(s.fsPassword)) << "a password in a message";
    }

    AppSettings malformed = s;
    malformed.dbHost = s.dbHost + QStringLiteral(",,");
    TSmartDB bad(malformed);
    EXPECT_THROW(bad.open(), DbError);
}

// The server ends a client's session inside a transaction (as a node that dies does). Lost
// before COMMIT, the transaction is gone with the session and runs again from its start, its
// numbers issued once; lost at COMMIT, it is not run again and the error says the outcome is
// unknown (here it was not saved: the session ended before the COMMIT was sent).
TEST(ClusterConnection, ASessionLostInATransactionRunsItAgainOnlyBeforeCommit) {
    const AppSettings s = clusterSettings();
    TSmartDB admin(s);
    const struct {
        const char* name;
        bool killBeforeLastStatement; // else after the body, before COMMIT
        int runs;                     // of the body
        qint64 next;                  // the counter afterwards
    } cases[] = {{"lost-in-body", true, 2, 4}, {"lost-at-commit", false, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CounterDefinition counter{
            QStringLiteral("%1-%2").arg(c.name).arg(QCoreApplication::applicationPid()), QString(),
            0};
        TSmartDB own(s);
        int runs = 0;
        const auto killOwnSession = [&] {
            const qint64 id = scalar(own, QStringLiteral("SELECT CONNECTION_ID()"));
            admin.ExecuteDirect(QStringLiteral("KILL CONNECTION %1").arg(id));
            // KILL returns before the session has ended.
            QDeadlineTimer deadline(10000);
            while (scalar(admin, QStringLiteral("SELECT COUNT(*) FROM "
                                                "information_schema.PROCESSLIST WHERE ID=%1")
                                     .arg(id)) != 0 &&
                   !deadline.hasExpired())
                QThread::msleep(5);
        };
        try {
            runTransaction(own, [&] {
                ++runs;
                allocateCounter(own, counter, std::nullopt, 3);
                if (runs == 1)
                    killOwnSession();
                if (c.killBeforeLastStatement)
                    scalar(own, QStringLiteral("SELECT 1"));
            });
            EXPECT_TRUE(c.killBeforeLastStatement) << "a COMMIT on a lost session succeeded";
        } catch (const DbError& e) {
            EXPECT_FALSE(c.killBeforeLastStatement) << e.what();
            EXPECT_TRUE(isConnectionLost(e.code())) << e.code();
            EXPECT_TRUE(e.message().contains(QStringLiteral("unknown"))) << e.what();
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(peekCounter(admin, counter, std::nullopt), c.next);
        admin.ExecuteDirect(
            QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'")
                .arg(counter.name));
    }
}

// A node's status variable, read on that node (SHOW is answered also outside the cluster).
QString nodeStatus(TSmartDB& node, const char* variable) {
    auto q = node.NewQuery();
    q->setText(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(variable)));
    q->open();
    return q->next() ? q->value(1).toString() : QString();
}

bool waitForStatus(TSmartDB& node, const char* variable, const QString& wanted) {
    QDeadlineTimer deadline(90000);
    while (nodeStatus(node, variable) != wanted)
        if (deadline.hasExpired())
            return false;
        else
            QThread::msleep(20);
    return true;
}

// A node that stays up but leaves the cluster answers "WSREP has not yet prepared node for
// application use" (1047) to every statement that reads or writes. Its clients go on on the
// next node as they do when a node is gone: a transaction under way runs again there, a
// statement outside one moves on, and a client opening a new session skips the node.
TEST(ClusterConnection, ANodeThatLeavesTheClusterIsLeftLikeALostOne) {
    const AppSettings s = clusterSettings();
    const QStringList hosts = s.dbHost.split(QLatin1Char(','));
    AppSettings onNode3 = s;
    onNode3.dbHost = hosts.at(2);
    TSmartDB node3(onNode3); // the administrator, on node 3 alone
    ASSERT_EQ(nodeName(node3), QStringLiteral("node3"));
    AppSettings fromNode3 = s;
    fromNode3.dbHost = rotated(s.dbHost, 2); // node 3, then node 1, then node 2
    // Three clients with sessions on node 3 before it leaves.
    TSmartDB inTransaction(fromNode3), starting(fromNode3), outside(fromNode3);
    const CounterDefinition counter{
        QStringLiteral("isolated-%1").arg(QCoreApplication::applicationPid()), QString(), 0};
    EXPECT_EQ(
        runTransaction(inTransaction,
                       [&] { return allocateCounter(inTransaction, counter, std::nullopt, 3); })
            .first,
        1);
    for (TSmartDB* c : {&inTransaction, &starting, &outside})
        ASSERT_EQ(nodeName(*c), QStringLiteral("node3"));

    const auto rejoin = qScopeGuard([&] {
        node3.ExecuteDirect(QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
        EXPECT_TRUE(waitForStatus(node3, "wsrep_ready", QStringLiteral("ON")));
        EXPECT_TRUE(waitForStatus(node3, "wsrep_cluster_size", QStringLiteral("3")));
    });
    // The node leaves while a transaction is under way on it: the transaction runs again on the
    // next node, and the numbers it took on node 3 before are not issued again.
    int runs = 0;
    const CounterBlock b = runTransaction(inTransaction, [&] {
        if (++runs == 1) {
            node3.ExecuteDirect(
                QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'"));
            if (!waitForStatus(node3, "wsrep_ready", QStringLiteral("OFF")))
                throw std::runtime_error("node 3 did not leave the cluster");
        }
        return allocateCounter(inTransaction, counter, std::nullopt, 2);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(b.first, 4);
    EXPECT_EQ(nodeName(inTransaction), QStringLiteral("node1"));

    // A transaction that starts on the node that left moves on at START TRANSACTION.
    runs = 0;
    const CounterBlock c = runTransaction(starting, [&] {
        ++runs;
        return allocateCounter(starting, counter, std::nullopt, 1);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(c.first, 6);
    EXPECT_EQ(nodeName(starting), QStringLiteral("node1"));

    // A statement outside a transaction moves on too.
    EXPECT_EQ(scalar(outside, QStringLiteral("SELECT pc_next FROM print_counter WHERE pc_name = "
                                             "'%1'")
                                  .arg(counter.name)),
              7);
    EXPECT_EQ(nodeName(outside), QStringLiteral("node1"));

    // A new session skips the node; a list of nothing else says why.
    TSmartDB fresh(fromNode3);
    EXPECT_EQ(nodeName(fresh), QStringLiteral("node1"));
    AppSettings onlyNode3 = s;
    onlyNode3.dbHost = hosts.at(2) + u',' + hosts.at(2);
    TSmartDB none(onlyNode3);
    try {
        none.open();
        FAIL() << "opened on a node outside the cluster";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("wsrep_ready"))) << e.what();
    }

    fresh.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'")
            .arg(counter.name));
}

// Eight clients, started on the three nodes in turn, take blocks of one counter and record each
// block in the same transaction. Halfway, one node's server is killed (kill -9). The clients on
// it move to the others; every block a client was given is recorded, no number was given twice,
// and what the counter issued is exactly what was recorded (nothing half-committed).
TEST(ClusterCounters, NoNumberTwiceWhenANodeIsKilledHalfway) {
    const AppSettings s = clusterSettings();
    const QString tag = QStringLiteral("cluster-%1").arg(QCoreApplication::applicationPid());
    const CounterDefinition counter{tag, QString(), 0};
    TSmartDB admin(s); // on the first node, which stays up
    admin.ExecuteDirect(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS tessmark_sandbox.cluster_taken ("
        " id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, counter VARCHAR(100) NOT NULL,"
        " first BIGINT NOT NULL, count BIGINT NOT NULL) ENGINE=InnoDB"));
    ASSERT_EQ(nodeName(admin), QStringLiteral("node1"));

    constexpr int kClients = 8;
    constexpr int kBlocks = 30;
    std::vector<std::vector<CounterBlock>> taken(kClients);
    std::vector<std::string> failures(kClients);
    std::vector<QString> startNodes(kClients);
    std::atomic<int> done{0};
    std::atomic<int> uncertain{0}; // connection lost during COMMIT: outcome unknown
    std::atomic<bool> killed{false};
    std::atomic<int> reruns{0}; // transactions run again after a conflict or a lost node
    // Writers of one row through different nodes keep refusing each other at certification;
    // the default budget is for writers that share a node (every client on the same list).
    const RetryPolicy policy{200, std::chrono::milliseconds(2), std::chrono::milliseconds(50)};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            try {
                AppSettings mine = s;
                mine.dbHost = rotated(s.dbHost, i);
                TSmartDB own(mine);
                startNodes[i] = nodeName(own);
                while (int(taken[i].size()) < kBlocks) {
                    try {
                        int attempts = 0;
                        taken[i].push_back(runTransaction(
                            own,
                            [&] {
                                const CounterBlock b =
                                    allocateCounter(own, counter, std::nullopt, 1 + (i + done) % 5);
                                auto q = own.NewQuery();
                                q->setText(QStringLiteral(
                                    "INSERT INTO tessmark_sandbox.cluster_taken (counter, first, "
                                    "count) VALUES (:c, :f, :n)"));
                                q->bind(QStringLiteral("c"), tag);
                                q->bind(QStringLiteral("f"), b.first);
                                q->bind(QStringLiteral("n"), b.count);
                                q->exec();
                                return b;
                            },
                            policy, &attempts));
                        reruns += attempts - 1;
                        ++done;
                    } catch (const DbError& e) {
                        if (!isConnectionLost(e.code()) || !killed)
                            throw;
                        ++uncertain; // its numbers are never used; the next block is new
                    }
                }
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }

    // Halfway, by the blocks the clients were given, node 2's server dies.
    QDeadlineTimer deadline(120000);
    while (done < kClients * kBlocks / 2 && !deadline.hasExpired())
        QThread::msleep(5);
    QFile pidFile(qEnvironmentVariable("TESSMARK_SANDBOX_DIR") +
                  QStringLiteral("-cluster/node2/mariadbd.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    killed = true;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    for (std::thread& t : clients)
        t.join();
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
    EXPECT_EQ(std::set<QString>(startNodes.begin(), startNodes.end()),
              (std::set<QString>{"node1", "node2", "node3"}))
        << "the clients were spread over the three nodes";

    // What the clients were given: no number twice.
    std::map<qint64, qint64> given; // first -> count
    for (const auto& list : taken)
        for (const CounterBlock& b : list)
            ASSERT_TRUE(given.emplace(b.first, b.count).second) << "block at " << b.first;
    qint64 end = 0;
    for (const auto& [first, count] : given) {
        ASSERT_GE(first, end) << "number " << first << " given twice";
        end = first + count;
    }

    // What the cluster kept: every given block, and the counter's numbers exactly once each
    // (a commit whose answer was lost with the node is there too, or not at all).
    std::map<qint64, qint64> recorded;
    {
        auto q = admin.NewQuery();
        q->setText(QStringLiteral(
            "SELECT first, count FROM tessmark_sandbox.cluster_taken WHERE counter = :c"));
        q->bind(QStringLiteral("c"), tag);
        q->open();
        while (q->next())
            recorded.emplace(q->value(0).toLongLong(), q->value(1).toLongLong());
    }
    for (const auto& [first, count] : given) {
        const auto it = recorded.find(first);
        ASSERT_TRUE(it != recorded.end() && it->second == count) << "block at " << first;
    }
    qint64 next = 1;
    for (const auto& [first, count] : recorded) {
        ASSERT_EQ(first, next) << "a gap or a number issued twice in what the cluster kept";
        next += count;
    }
    EXPECT_EQ(peekCounter(admin, counter, std::nullopt), next);
    EXPECT_LE(recorded.size() - given.size(), size_t(uncertain.load()));
    RecordProperty("reruns", reruns.load());
    RecordProperty("lost_commits", uncertain.load());
    std::printf("cluster: %d transactions run again, %d commits with a lost answer\n",
                reruns.load(), uncertain.load());

    admin.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'").arg(tag));
    admin.ExecuteDirect(
        QStringLiteral("DELETE FROM tessmark_sandbox.cluster_taken WHERE counter = '%1'").arg(tag));
}

} // namespace
