// Counters against the sandbox, through the program's own account (the grants the sandbox gives
// it are those of db/smart_production_grants.sql). Every test uses counters of its own name and
// removes their rows afterwards.
#include "counters.h"
#include "qt_print.h"
#include "sandbox.h"
#include "smart_db.h"
#include "transaction_retry.h"

#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace tessmark;

namespace {

struct FormatCase {
    const char* prefix;
    int width;
    qint64 number;
    const char* expected; // nullptr: refused
};

class CounterFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CounterFormat, PadsToTheWidthAndNeverCuts) {
    const FormatCase& c = GetParam();
    const CounterDefinition counter{QStringLiteral("箱号"), QString::fromUtf8(c.prefix), c.width};
    if (c.expected) {
        EXPECT_EQ(formatCounter(counter, c.number), QString::fromUtf8(c.expected));
    } else {
        try {
            formatCounter(counter, c.number);
            FAIL() << "formatted " << c.number << " in " << c.width << " digits";
        } catch (const ProductionError& e) {
            EXPECT_TRUE(e.text().english.contains(QString::number(c.number))) << e.what();
            EXPECT_TRUE(e.text().chinese.contains(QStringLiteral("箱号")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CounterFormat,
    ::testing::Values(FormatCase{"C", 6, 42, "C000042"}, FormatCase{"", 3, 999, "999"},
                      FormatCase{"", 3, 1000, nullptr}, FormatCase{"箱-", 0, 123456, "箱-123456"},
                      FormatCase{"X", 1, 7, "X7"}, FormatCase{"X", 2, 100, nullptr},
                      FormatCase{"", 18, 999999999999999999LL, "999999999999999999"}));

TEST(CounterDefinitionCheck, RefusesWhatCannotBeKeptExactly) {
    const BatchItem item{QStringLiteral("K1"), QStringLiteral("S")};
    const std::vector<std::pair<CounterDefinition, std::optional<BatchItem>>> bad = {
        {{QString(), QString(), 4}, std::nullopt},
        {{QStringLiteral("箱号 "), QString(), 4}, std::nullopt},
        {{QString(101, QLatin1Char('n')), QString(), 4}, std::nullopt},
        {{QStringLiteral("箱号"), QString(), -1}, std::nullopt},
        {{QStringLiteral("箱号"), QString(), kMaxCounterWidth + 1}, std::nullopt},
        {{QStringLiteral("箱号"), QString(), 4, true}, std::nullopt},
        {{QStringLiteral("箱号"), QString(), 4, true},
         BatchItem{QString(100, QLatin1Char('b')), QStringLiteral("S")}},
    };
    for (const auto& [counter, batch] : bad)
        EXPECT_THROW(checkCounter(counter, batch), ProductionError) << counter.name.toStdString();
    EXPECT_NO_THROW(checkCounter({QStringLiteral("箱号"), QString(), 4, true}, item));
}

class CounterStore : public ::testing::Test {
protected:
    void TearDown() override {
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name LIKE "
                                  "'test-counter-%1%'")
                       .arg(tag));
    }
    CounterDefinition counter(const char* suffix, int width = 0, bool perBatch = false) const {
        return {QStringLiteral("test-counter-%1-%2").arg(tag, QString::fromUtf8(suffix)),
                QStringLiteral("C"), width, perBatch};
    }
    CounterBlock take(TSmartDB& on, const CounterDefinition& c, qint64 n,
                      const std::optional<BatchItem>& item = std::nullopt) {
        return runTransaction(on, [&] { return allocateCounter(on, c, item, n); });
    }

    QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
};

TEST_F(CounterStore, BlocksFollowEachOtherFromOne) {
    const CounterDefinition c = counter("plain", 5);
    const CounterBlock a = take(db, c, 3);
    EXPECT_EQ(a.first, 1);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.text(0), "C00001");
    EXPECT_EQ(a.text(2), "C00003");
    const CounterBlock b = take(db, c, 1);
    EXPECT_EQ(b.first, 4);
    EXPECT_EQ(b.text(0), "C00004");
    EXPECT_EQ(take(db, c, 10).first, 5);
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 15);
}

TEST_F(CounterStore, PerBatchCountersCountApart) {
    const CounterDefinition perBatch = counter("batch", 3, true);
    const BatchItem s{QStringLiteral("K2309-A1"), QStringLiteral("S")};
    const BatchItem z{QStringLiteral("K2309-A1"), QStringLiteral("Z")};
    const BatchItem lower{QStringLiteral("k2309-a1"), QStringLiteral("S")};
    EXPECT_EQ(take(db, perBatch, 2, s).first, 1);
    EXPECT_EQ(take(db, perBatch, 2, z).first, 1);
    EXPECT_EQ(take(db, perBatch, 1, s).first, 3);
    EXPECT_EQ(take(db, perBatch, 1, lower).first, 1) << "letter case names another batch";
    EXPECT_EQ(take(db, perBatch, 1, s).scope, s.text());

    // The same name without the batch is a sequence of its own.
    CounterDefinition whole = perBatch;
    whole.perBatch = false;
    EXPECT_EQ(take(db, whole, 1, s).first, 1);
    EXPECT_EQ(take(db, whole, 1, z).first, 2);
    EXPECT_EQ(take(db, whole, 1).scope, QString());
}

TEST_F(CounterStore, PreviewDoesNotTakeTheNumber) {
    const CounterDefinition c = counter("preview", 4);
    EXPECT_EQ(previewCounter(db, c, std::nullopt), "C0001");
    EXPECT_EQ(previewCounter(db, c, std::nullopt), "C0001");
    EXPECT_EQ(take(db, c, 2).text(0), "C0001");
    EXPECT_EQ(previewCounter(db, c, std::nullopt), "C0003");
    EXPECT_EQ(previewCounter(db, c, std::nullopt), "C0003");
    EXPECT_EQ(take(db, c, 1).text(0), "C0003");
}

TEST_F(CounterStore, ABlockThatOutgrowsTheWidthIsRefusedAndLeavesTheTransaction) {
    const CounterDefinition c = counter("width", 2);
    take(db, c, 1);
    admin.exec(QStringLiteral("UPDATE smart_production.print_counter SET pc_next = 98 WHERE "
                              "pc_name = '%1'")
                   .arg(c.name));
    const CounterDefinition other = counter("other");

    const auto [last, otherFirst] = runTransaction(db, [&] {
        const CounterBlock o = allocateCounter(db, other, std::nullopt, 5);
        EXPECT_THROW(allocateCounter(db, c, std::nullopt, 3), ProductionError);
        // The refusal handed its numbers back and kept what the transaction did before it.
        const CounterBlock b = allocateCounter(db, c, std::nullopt, 2);
        return std::pair(b.text(1), o.first);
    });
    EXPECT_EQ(last, "C99");
    EXPECT_EQ(otherFirst, 1);
    EXPECT_EQ(peekCounter(db, other, std::nullopt), 6);
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 100);
    EXPECT_THROW(previewCounter(db, c, std::nullopt), ProductionError);
    EXPECT_THROW(take(db, c, 1), ProductionError);
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 100);
}

TEST_F(CounterStore, TakingNeedsTheCallersTransaction) {
    EXPECT_THROW(allocateCounter(db, counter("auto"), std::nullopt, 1), std::logic_error);
    db.StartTransaction();
    EXPECT_THROW(allocateCounter(db, counter("auto"), std::nullopt, 0), std::invalid_argument);
    db.Rollback();
    EXPECT_EQ(peekCounter(db, counter("auto"), std::nullopt), 1);
}

// The rule: numbers of a rolled-back transaction are issued again, which is safe because nothing
// may be printed before the transaction commits; committed numbers go to no one else.
TEST_F(CounterStore, RolledBackNumbersAreIssuedOnceLater) {
    const CounterDefinition c = counter("rollback");
    take(db, c, 2);
    db.StartTransaction();
    EXPECT_EQ(allocateCounter(db, c, std::nullopt, 5).first, 3);
    db.Rollback();

    TSmartDB other(sandbox::appSettings());
    EXPECT_EQ(take(other, c, 5).first, 3);
    EXPECT_EQ(take(db, c, 1).first, 8);
}

TEST_F(CounterStore, AConflictRunsTheWholeTransactionAgain) {
    const CounterDefinition c = counter("retry");
    int runs = 0;
    int attempts = 0;
    const CounterBlock b = runTransaction(
        db,
        [&] {
            const CounterBlock taken = allocateCounter(db, c, std::nullopt, 4);
            if (++runs == 1)
                throw DbError(QStringLiteral("Deadlock found when trying to get lock"), 1213);
            return taken;
        },
        {}, &attempts);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(b.first, 1) << "the refused run's numbers were handed back";
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 5);

    // Any other error is not retried and leaves nothing behind.
    attempts = 0;
    EXPECT_THROW(runTransaction(
                     db,
                     [&] {
                         allocateCounter(db, c, std::nullopt, 4);
                         throw DbError(QStringLiteral("Data too long"), 1406);
                     },
                     {}, &attempts),
                 DbError);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 5);

    // A conflict that keeps coming is given up after the policy's attempts.
    attempts = 0;
    EXPECT_THROW(runTransaction(
                     db, [&] { throw DbError(QStringLiteral("Lock wait timeout"), 1205); },
                     RetryPolicy{3, std::chrono::milliseconds(0)}, &attempts),
                 DbError);
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(db.inExplicitTransaction());
}

// Two transactions that take two counters in opposite order: the server refuses one of them with
// a real deadlock (1213); run through runTransaction it takes its numbers again and both commit.
TEST_F(CounterStore, ARealDeadlockIsRetried) {
    const CounterDefinition x = counter("x");
    const CounterDefinition y = counter("y");
    take(db, x, 1);
    take(db, y, 1);

    TSmartDB second(sandbox::appSettings());
    second.StartTransaction();
    allocateCounter(second, y, std::nullopt, 1); // holds y

    int attempts = 0;
    std::thread first([&] {
        TSmartDB own(sandbox::appSettings());
        runTransaction(
            own,
            [&] {
                allocateCounter(own, x, std::nullopt, 1);
                allocateCounter(own, y, std::nullopt, 1); // waits for `second`
            },
            {}, &attempts);
    });
    // Wait until the first transaction waits for y's lock, then close the cycle. The monitor's
    // report is made when asked (INNODB_TRX is a cache that a steady poll never refreshes).
    const auto firstWaits = [] {
        QSqlQuery q(QSqlDatabase::database(
            QSqlDatabase::connectionNames().filter(QStringLiteral("test-admin")).first()));
        return q.exec(QStringLiteral("SHOW ENGINE INNODB STATUS")) && q.next() &&
               q.value(2).toString().contains(QStringLiteral("TRX HAS BEEN WAITING"));
    };
    QDeadlineTimer deadline(30000);
    while (!firstWaits()) {
        if (deadline.hasExpired()) {
            second.Rollback();
            first.join();
            FAIL() << "the first transaction never waited";
        }
        QThread::msleep(5);
    }
    bool secondRefused = false;
    try {
        allocateCounter(second, x, std::nullopt, 1);
        second.Commit();
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), 1213) << e.what();
        secondRefused = true;
        second.Rollback();
    }
    first.join();
    // Whichever the server chose as the victim, every committed number was issued once: the two
    // counters stand where the committed transactions left them.
    const qint64 expectedEach = secondRefused ? 3 : 4;
    EXPECT_EQ(peekCounter(db, x, std::nullopt), expectedEach);
    EXPECT_EQ(peekCounter(db, y, std::nullopt), expectedEach);
    EXPECT_EQ(attempts, secondRefused ? 1 : 2);
}

// Eight clients, each with a connection of its own, take blocks of one counter at once (its
// first use among them): the committed blocks cover 1..N exactly once, with no gap.
TEST_F(CounterStore, ConcurrentClientsNeverShareANumber) {
    const CounterDefinition c = counter("concurrent", 8);
    constexpr int kClients = 8;
    constexpr int kBlocks = 40;
    std::vector<std::vector<CounterBlock>> taken(kClients);
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            try {
                TSmartDB own(sandbox::appSettings());
                for (int k = 0; k < kBlocks; ++k)
                    taken[i].push_back(runTransaction(own, [&] {
                        return allocateCounter(own, c, std::nullopt, 1 + (i + k) % 7);
                    }));
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    for (const std::string& f : failures)
        ASSERT_EQ(f, "");

    std::vector<std::pair<qint64, qint64>> blocks;
    for (const auto& list : taken)
        for (const CounterBlock& b : list)
            blocks.emplace_back(b.first, b.count);
    std::sort(blocks.begin(), blocks.end());
    ASSERT_EQ(blocks.size(), size_t(kClients * kBlocks));
    qint64 expectedFirst = 1;
    for (const auto& [first, count] : blocks) {
        ASSERT_EQ(first, expectedFirst) << "a gap or a number issued twice";
        expectedFirst += count;
    }
    EXPECT_EQ(peekCounter(db, c, std::nullopt), expectedFirst);
}

// The narrowed grants: the program's account takes and reads counters, but can neither reset
// nor remove one, nor touch the template history.
TEST_F(CounterStore, TheProgramsAccountMayTakeNumbersAndNothingMore) {
    const CounterDefinition c = counter("grants");
    take(db, c, 1); // inserts the row
    take(db, c, 1); // updates it
    const QString name = c.name;
    const QStringList refused = {
        QStringLiteral("DELETE FROM print_counter WHERE pc_name = '%1'").arg(name),
        QStringLiteral("ALTER TABLE print_counter ADD COLUMN x INT"),
        QStringLiteral("DROP TABLE print_counter"),
        QStringLiteral("TRUNCATE TABLE print_counter"),
        QStringLiteral("CREATE TRIGGER test_counter_trigger BEFORE UPDATE ON print_counter FOR "
                       "EACH ROW SET NEW.pc_next = 1"),
        QStringLiteral("UPDATE print_template_history SET pth_who = 'x'"),
        QStringLiteral("DELETE FROM print_template_history"),
        QStringLiteral("INSERT INTO print_template_history (pth_time, pth_action, pth_who, "
                       "pth_db_user, pt_id) VALUES (NOW(), 'update', 'x', 'x', 0)"),
    };
    for (const QString& sql : refused) {
        try {
            db.ExecuteDirect(sql);
            ADD_FAILURE() << "allowed: " << sql.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.code() == 1142 || e.code() == 1143)
                << sql.toStdString() << ": " << e.what();
        }
    }
    EXPECT_EQ(peekCounter(db, c, std::nullopt), 3);
}

} // namespace
