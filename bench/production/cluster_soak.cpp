// Soak on the sandbox's Galera cluster (scripts/sandbox-db start --cluster 3, with database/host
// listing its nodes): 2 processes x 4 clients take counter blocks through runTransaction, each
// block recorded in the same transaction; halfway, node 2's (or node K's) server is killed with
// kill -9. Prints labels/s, the longest pause around the kill, numbers given twice (must be 0)
// and blocks given but not kept by the cluster (must be 0).
//   cluster_soak [labels=20000] [labels per block=5] [--no-kill] [--same-list] [--kill-node=K]
//   cluster_soak --jobs [labels=20000] [--no-kill] [--kill-node=K]
// The clients start on the nodes in turn; with --same-list every client uses the list as it is
// (as workstations sharing one settings file do), so all write through the first node. --jobs
// soaks whole print jobs through two print services instead (soak_jobs.cpp).
#include "allocator.h"
#include "counters.h"
#include "sandbox_only.h"
#include "smart_db.h"
#include "soak_jobs.h"
#include "transaction_retry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessmark;

namespace {

// The parent splits `labels` across this many worker processes.
constexpr int kProcesses = 2;
// Each client is a thread with its own TSmartDB connection.
constexpr int kClientsPerProcess = 4;

// The program's settings with the file-server account, which may write the soak's table.
AppSettings soakSettings() {
    // Both the parent and each worker build their connections from this.
    AppSettings s = settings::load();
    s.dbUser = s.fsUser;
    s.dbPassword = s.fsPassword;
    return s;
}

// Example: hosts "a,b,c" with first = 4 gives 4 % 3 = 1, so the list becomes "b,c,a". A list
// without commas splits into one entry and is returned unchanged.
QString rotated(const QString& hosts, int first) {
    QStringList list = hosts.split(QLatin1Char(','));
    std::rotate(list.begin(), list.begin() + first % list.size(), list.end());
    return list.join(QLatin1Char(','));
}

// One process of the soak: its clients take blocks until `labels` were given among them. Each
// given block is printed as "G first count", a commit whose answer was lost as "U".
int worker(int index, const QString& tag, qint64 labels, int perBlock, bool spread) {
    const AppSettings s = soakSettings();
    const CounterDefinition counter{tag, QString(), 0};
    // Shared by all clients of this process. It counts labels reserved, not labels committed.
    std::atomic<qint64> given{0};
    std::mutex out;
    std::atomic<int> failed{0};
    // Writers of one counter through different nodes keep refusing each other at
    // certification; the default budget is for writers that share a node.
    const RetryPolicy policy{200, std::chrono::milliseconds(2), std::chrono::milliseconds(50)};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClientsPerProcess; ++c) {
        clients.emplace_back([&, c] {
            try {
                AppSettings mine = s;
                if (spread)
                    mine.dbHost = rotated(s.dbHost, index * kClientsPerProcess + c);
                TSmartDB db(mine);
                // fetch_add reserves a block before it is taken, so the total can overshoot by
                // less than one block. With labels = 12 and perBlock = 5, the old values 0, 5 and
                // 10 each take a block, giving 15 labels.
                while (given.fetch_add(perBlock) < labels) {
                    try {
                        int attempts = 0;
                        // Allocation and the row recording it run in one transaction, so any
                        // committed block is also in cluster_soak. `attempts` counts the runs, and
                        // the parent adds attempts − 1 to its reruns.
                        const CounterBlock b = runTransaction(
                            db,
                            [&] {
                                const CounterBlock taken =
                                    allocateCounter(db, counter, std::nullopt, perBlock);
                                auto q = db.NewQuery();
                                q->setText(QStringLiteral(
                                    "INSERT INTO tessmark_sandbox.cluster_soak (run, first, count) "
                                    "VALUES (:r, :f, :n)"));
                                q->bind(QStringLiteral("r"), tag);
                                q->bind(QStringLiteral("f"), taken.first);
                                q->bind(QStringLiteral("n"), taken.count);
                                q->exec();
                                return taken;
                            },
                            policy, &attempts);
                        // The lock keeps lines from different clients whole. The flush lets the
                        // parent, reading the pipe, see each block as it is given.
                        const std::lock_guard lock(out);
                        std::printf("G %lld %lld %d\n", b.first, b.count, attempts);
                        std::fflush(stdout);
                    } catch (const DbError& e) {
                        // Only a lost server connection counts as an uncertain commit. Any other
                        // DbError reaches the outer catch and ends this client.
                        if (!isServerLost(e.code()))
                            throw;
                        // The uncertain block may still have been committed. The parent reports
                        // such blocks as kept but never printed.
                        given -= perBlock; // those labels are taken again with new numbers
                        const std::lock_guard lock(out);
                        std::printf("U\n");
                        std::fflush(stdout);
                    }
                }
            } catch (const std::exception& e) {
                // Only this client stops; the others go on, and `failed` makes the process exit
                // with 1.
                std::fprintf(stderr, "worker %d client %d: %s\n", index, c, e.what());
                ++failed;
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    return failed ? 1 : 0;
}

// TESSMARK_SANDBOX_DIR overrides the default location. The node pid files and soakJobs are both
// found under this directory.
QString sandboxDir() {
    const QString set = qEnvironmentVariable("TESSMARK_SANDBOX_DIR");
    return !set.isEmpty() ? set
                          : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Brevant/Tessmark/sandbox-db");
}

} // namespace

int main(int argc, char** argv) {
    tuneAllocator();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes come first. "--worker index tag labels perBlock spread|same" is the command
    // line main builds for its worker processes below.
    if (args.size() == 2 && args[1] == QLatin1String("--printer"))
        return fakePrinterProcess();
    if (args.size() >= 7 && args[1] == QLatin1String("--worker"))
        return worker(args[2].toInt(), args[3], args[4].toLongLong(), args[5].toInt(),
                      args[6] == QLatin1String("spread"));

    // Checked before any table is created or any node is killed.
    sandbox::requireSandbox("cluster_soak");
    const bool kill = !args.contains(QStringLiteral("--no-kill"));
    const bool spread = !args.contains(QStringLiteral("--same-list"));
    const bool jobs = args.contains(QStringLiteral("--jobs"));
    QStringList numbers = args.mid(1);
    numbers.removeAll(QStringLiteral("--no-kill"));
    numbers.removeAll(QStringLiteral("--same-list"));
    numbers.removeAll(QStringLiteral("--jobs"));
    // A later --kill-node= wins. mid(12) skips the length of "--kill-node=".
    int victim = 2;
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--kill-node=")))
            victim = a.mid(12).toInt();
    numbers.removeIf([](const QString& a) { return a.startsWith(QLatin1String("--kill-node=")); });
    // The positional numbers are whatever remains once the flags have been removed.
    const qint64 labels = numbers.size() > 0 ? numbers[0].toLongLong() : 20000;
    const int perBlock = numbers.size() > 1 ? numbers[1].toInt() : 5;
    if (labels < 1 || perBlock < 1) {
        std::fprintf(stderr, "usage: cluster_soak [labels] [labels per block] [--no-kill] "
                             "[--same-list]\n");
        return 2;
    }
    const AppSettings s = soakSettings();
    if (settings::parseHosts(s.dbHost, s.dbPort, nullptr).size() < 2) {
        std::fprintf(stderr, "cluster_soak: database/host lists one server; start the sandbox "
                             "with --cluster 3 and list its nodes there\n");
        return 2;
    }
    if (jobs)
        return soakJobs(s, labels, victim, kill, sandboxDir());
    // The process id makes this run's counter name and rows distinct from any other run's, and
    // cleanup deletes by it.
    const QString tag = QStringLiteral("soak-%1").arg(QCoreApplication::applicationPid());
    TSmartDB admin(s);
    admin.ExecuteDirect(
        QStringLiteral("CREATE TABLE IF NOT EXISTS tessmark_sandbox.cluster_soak ("
                       " id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, run VARCHAR(100) NOT NULL,"
                       " first BIGINT NOT NULL, count BIGINT NOT NULL, KEY (run)) ENGINE=InnoDB"));

    // Keyed by the block's first number. emplace fails when the same first number arrives twice,
    // which counts as a duplicate.
    std::map<qint64, qint64> given;
    qint64 duplicates = 0, uncertain = 0, reruns = 0, labelsGiven = 0, longestPause = 0, lastAt = 0;
    bool killed = false;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kProcesses; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The remainder goes to the lower-indexed workers: labels = 20001 gives 10001 and 10000.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QString::number(w), tag,
                  QString::number(labels / kProcesses + (w < labels % kProcesses ? 1 : 0)),
                  QString::number(perBlock),
                  spread ? QStringLiteral("spread") : QStringLiteral("same")});
        workers.push_back(std::move(p));
    }
    // Parses "U" and "G first count attempts" lines and skips anything else. The pause is measured
    // in the parent between consecutive blocks from any worker, so it also covers the wait before
    // the first block.
    const auto take = [&](QProcess& p) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line == "U") {
                ++uncertain;
                continue;
            }
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 4 || f[0] != "G")
                continue;
            reruns += f[3].toInt() - 1;
            const qint64 first = f[1].toLongLong(), count = f[2].toLongLong();
            if (!given.emplace(first, count).second)
                ++duplicates;
            labelsGiven += count;
            longestPause = std::max(longestPause, clock.elapsed() - lastAt);
            lastAt = clock.elapsed();
        }
    };
    qint64 killedAt = -1;
    // Each pass waits up to 20 ms per running worker and drains every worker. The loop ends after
    // a pass that finds none running.
    for (bool running = true; running;) {
        running = false;
        for (auto& p : workers) {
            if (p->state() != QProcess::NotRunning) {
                running = true;
                p->waitForReadyRead(20);
            }
            take(*p);
        }
        // The kill is sent once, when half the labels have been seen, by SIGKILL to the pid in the
        // victim node's pid file.
        if (kill && !killed && labelsGiven >= labels / 2) {
            QFile pidFile(sandboxDir() + QStringLiteral("/node%1/mariadbd.pid").arg(victim));
            if (!pidFile.open(QIODevice::ReadOnly) ||
                ::kill(pid_t(pidFile.readAll().trimmed().toInt()), SIGKILL) != 0) {
                std::fprintf(stderr, "cluster_soak: cannot kill node %d (%s)\n", victim,
                             qPrintable(pidFile.fileName()));
                return 1;
            }
            killed = true;
            killedAt = clock.elapsed();
        }
    }
    const qint64 ms = clock.elapsed();
    int workerFailures = 0;
    for (auto& p : workers) {
        // Drains the lines still buffered after a worker's exit. A crash or a non-zero exit code
        // counts as a worker failure.
        take(*p);
        workerFailures += p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0;
    }

    // Overlaps between given blocks, and given blocks the cluster does not have.
    qint64 end = 0;
    // The blocks are visited in order of their first number, and `end` is the furthest number
    // given so far. Example: (1,5) then (4,5) makes end 6, and 4 < 6 counts as a duplicate.
    for (const auto& [first, count] : given) {
        if (first < end)
            ++duplicates;
        end = std::max(end, first + count);
    }
    std::map<qint64, qint64> kept;
    auto q = admin.NewQuery();
    q->setText(QStringLiteral("SELECT first, count FROM tessmark_sandbox.cluster_soak WHERE run = "
                              ":r"));
    q->bind(QStringLiteral("r"), tag);
    q->open();
    while (q->next())
        kept.emplace(q->value(0).toLongLong(), q->value(1).toLongLong());
    qint64 lost = 0;
    // A block counts as lost when its first number is missing from the table or is stored with a
    // different count.
    for (const auto& [first, count] : given) {
        const auto it = kept.find(first);
        lost += it == kept.end() || it->second != count;
    }
    std::printf(
        "cluster_soak: %d processes x %d clients (%s), %lld labels in blocks of %d, %s\n",
        kProcesses, kClientsPerProcess,
        spread ? "started on the nodes in turn" : "all on the first node", labelsGiven, perBlock,
        killed ? qPrintable(QStringLiteral("node %1 killed at %2 ms").arg(victim).arg(killedAt))
               : "no node killed");
    std::printf("  %.0f labels/s (%.1f s), %lld blocks, longest pause between blocks %lld ms\n",
                labelsGiven * 1000.0 / std::max<qint64>(ms, 1), ms / 1000.0, qint64(given.size()),
                longestPause);
    std::printf("  transactions run again (conflict or lost node): %lld\n", reruns);
    // Rows beyond the printed blocks are uncertain commits that did land.
    std::printf("  commits whose answer was lost: %lld (their numbers kept by the cluster but "
                "never printed: %lld)\n",
                uncertain, qint64(kept.size()) - qint64(given.size()));
    std::printf("  numbers given twice: %lld (must be 0); blocks given but not kept: %lld (must "
                "be 0); worker failures: %d\n",
                duplicates, lost, workerFailures);
    // Removes this run's counter and rows. The tag is a formatted string of digits, so it is
    // placed directly into the SQL.
    admin.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'").arg(tag));
    admin.ExecuteDirect(
        QStringLiteral("DELETE FROM tessmark_sandbox.cluster_soak WHERE run = '%1'").arg(tag));
    // A non-zero exit signals any duplicate, any lost block or any worker failure.
    return duplicates == 0 && lost == 0 && workerFailures == 0 ? 0 : 1;
}
