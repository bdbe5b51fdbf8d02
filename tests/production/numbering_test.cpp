// Numbers of a print job: counter-bound parameters filled for every label, SSCCs built from a
// counter, and many clients at once never sharing a number. Against the sandbox, through the
// program's own account; every test uses counters of its own name and removes their rows.
#include "core/gs1.h"
#include "numbering.h"
#include "qt_print.h"
#include "sandbox.h"
#include "smart_db.h"
#include "sscc.h"
#include "transaction_retry.h"

#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

using namespace tessmark;
using tessreport::Parameter;
using tessreport::ParameterCounter;
using tessreport::ParameterSscc;
using tessreport::Template;

namespace {

bool isValidSscc(const QString& value) {
    const auto checked =
        tessreport::checkGs1(QStringLiteral("(00)") + value, tessreport::Gs1Symbol::Gs1_128);
    return std::holds_alternative<tessreport::Gs1Data>(checked);
}

struct SsccCase {
    int extension;
    const char* companyPrefix;
    qint64 serial;
    const char* expected; // nullptr: refused
};

void PrintTo(const SsccCase& c, std::ostream* os) {
    *os << c.extension << '/' << c.companyPrefix << '/' << c.serial;
}

class SsccFormat : public ::testing::TestWithParam<SsccCase> {};

TEST_P(SsccFormat, FillsSixteenDigitsAndAddsTheCheckDigit) {
    const SsccCase& c = GetParam();
    const QString prefix = QString::fromLatin1(c.companyPrefix);
    if (c.expected) {
        const QString sscc = formatSscc(c.extension, prefix, c.serial);
        EXPECT_EQ(sscc, QString::fromLatin1(c.expected));
        EXPECT_TRUE(isValidSscc(sscc)) << sscc.toStdString();
    } else {
        EXPECT_THROW(formatSscc(c.extension, prefix, c.serial), ProductionError);
    }
}

// The first is GS1's own example SSCC; the other check digits were worked out apart from the
// code (weights 3,1,3,... from the right of the 17 digits).
INSTANTIATE_TEST_SUITE_P(
    Cases, SsccFormat,
    ::testing::Values(SsccCase{1, "0614141", 234567890, "106141412345678908"},
                      SsccCase{3, "6901234", 42, "369012340000000420"},
                      SsccCase{0, "0614141", 1, "006141410000000012"},
                      SsccCase{9, "6901234567", 999999, "969012345679999992"},
                      SsccCase{9, "6901234567", 1000000, nullptr}, // outgrows its 6 digits
                      SsccCase{3, "6901234", 999999999, "369012349999999999"},
                      SsccCase{3, "6901234", 1000000000, nullptr}, // outgrows its 9 digits
                      SsccCase{3, "6901234", 0, nullptr}, SsccCase{10, "6901234", 1, nullptr},
                      SsccCase{-1, "6901234", 1, nullptr}, SsccCase{3, "690123", 1, nullptr},
                      SsccCase{3, "69012345678", 1, nullptr}, SsccCase{3, "690123A", 1, nullptr},
                      SsccCase{3, "", 1, nullptr}, SsccCase{3, " 6901234", 1, nullptr}));

TEST(SsccFormat, ARefusedCompanyPrefixNamesTheSetting) {
    try {
        formatSscc(1, QStringLiteral("12345"), 1);
        FAIL();
    } catch (const ProductionError& e) {
        EXPECT_TRUE(e.text().english.contains(QStringLiteral("gs1/company_prefix"))) << e.what();
        EXPECT_TRUE(e.text().chinese.contains(QStringLiteral("gs1/company_prefix")));
    }
}

TEST(CounterBinding, AValueGivenForACounterBoundParameterIsRefused) {
    Template t;
    t.parameters = {{QStringLiteral("净重"), {}, {}, {}, {}, {}},
                    {QStringLiteral("箱号"),
                     {},
                     {},
                     {},
                     {},
                     ParameterCounter{QStringLiteral("出口箱"), QStringLiteral("C"), 6}}};
    EXPECT_TRUE(usesCounters(t));
    EXPECT_EQ(counterParameters(t), QStringList{QStringLiteral("箱号")});
    EXPECT_NO_THROW(refuseGivenCounterValues(t, {QStringLiteral("净重"), QStringLiteral("x")}));
    try {
        refuseGivenCounterValues(t, {QStringLiteral("净重"), QStringLiteral("箱号")});
        FAIL();
    } catch (const ProductionError& e) {
        EXPECT_TRUE(e.text().english.contains(QStringLiteral("\"箱号\""))) << e.what();
        EXPECT_TRUE(e.text().chinese.contains(QStringLiteral("出口箱")));
    }
    t.parameters[1].counter.reset();
    EXPECT_FALSE(usesCounters(t));
}

class JobNumbers : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TESSMARK_GS1_COMPANY_PREFIX", "6901234"); }
    void TearDown() override {
        qunsetenv("TESSMARK_GS1_COMPANY_PREFIX");
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name LIKE "
                                  "'test-numbers-%1%'")
                       .arg(tag));
    }
    QString name(const char* suffix) const {
        return QStringLiteral("test-numbers-%1-%2").arg(tag, QString::fromUtf8(suffix));
    }
    static Parameter bound(const char* parameter, ParameterCounter c) {
        Parameter p;
        p.name = QString::fromUtf8(parameter);
        p.counter = std::move(c);
        return p;
    }
    // 箱号 and 外箱号 print one counter in two forms, 批内序号 counts per batch item, SSCC
    // shares the carton counter's numbers, 净重 is no counter's.
    Template cartonTemplate() const {
        Template t;
        t.parameters = {
            {QStringLiteral("净重"), {}, {}, {}, {}, {}},
            bound("箱号", {name("carton"), QStringLiteral("C"), 6}),
            bound("外箱号", {name("carton"), QStringLiteral("W-"), 0}),
            bound("批内序号", {name("in-batch"), {}, 3, true}),
            bound("SSCC", {name("carton"), {}, 0, false, ParameterSscc{3, {}}, {}}),
        };
        return t;
    }
    std::vector<QHash<QString, QString>> take(TSmartDB& on, const Template& t, qint64 labels,
                                              const std::optional<BatchItem>& item = kItem) {
        return runTransaction(on, [&] { return allocateJobNumbers(on, t, item, labels); });
    }
    qint64 next(const char* suffix, bool perBatch = false) {
        return peekCounter(db, {name(suffix), {}, 0, perBatch},
                           perBatch ? std::optional<BatchItem>(kItem) : std::nullopt);
    }

    static inline const BatchItem kItem{QStringLiteral("K2309-A1"), QStringLiteral("Z")};
    QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
};

TEST_F(JobNumbers, EveryLabelGetsItsOwnNumberInEveryForm) {
    const Template t = cartonTemplate();
    const auto first = take(db, t, 3);
    ASSERT_EQ(first.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& v = first[size_t(i)];
        EXPECT_EQ(v.size(), 4) << "净重 is no counter's";
        EXPECT_EQ(v[QStringLiteral("箱号")], QStringLiteral("C%1").arg(i + 1, 6, 10, QChar(u'0')));
        EXPECT_EQ(v[QStringLiteral("外箱号")], QStringLiteral("W-%1").arg(i + 1));
        EXPECT_EQ(v[QStringLiteral("批内序号")],
                  QStringLiteral("%1").arg(i + 1, 3, 10, QChar(u'0')));
        EXPECT_EQ(v[QStringLiteral("SSCC")], formatSscc(3, QStringLiteral("6901234"), i + 1));
        EXPECT_TRUE(isValidSscc(v[QStringLiteral("SSCC")]));
    }
    // The next job goes on where this one stopped; one take per counter, not per parameter.
    const auto second = take(db, t, 2);
    EXPECT_EQ(second[0][QStringLiteral("箱号")], "C000004");
    EXPECT_EQ(second[1][QStringLiteral("SSCC")], formatSscc(3, QStringLiteral("6901234"), 5));
    EXPECT_EQ(next("carton"), 6);
    EXPECT_EQ(next("in-batch", true), 6);
    // The preview shows what the next job gets, and takes nothing.
    const ParameterCounter& sscc = *t.parameter(QStringLiteral("SSCC"))->counter;
    EXPECT_EQ(previewCounterValue(db, sscc, kItem, QStringLiteral("6901234")),
              formatSscc(3, QStringLiteral("6901234"), 6));
    EXPECT_EQ(previewCounterValue(db, *t.parameter(QStringLiteral("箱号"))->counter, kItem, {}),
              "C000006");
    EXPECT_EQ(take(db, t, 1)[0][QStringLiteral("箱号")], "C000006");
}

TEST_F(JobNumbers, NoLabelsTakeNoNumbersAndATemplateWithoutCountersNeedsNoTransaction) {
    EXPECT_TRUE(take(db, cartonTemplate(), 0).empty());
    EXPECT_EQ(next("carton"), 1);
    Template plain;
    plain.parameters = {{QStringLiteral("净重"), {}, {}, {}, {}, {}}};
    const auto values = allocateJobNumbers(db, plain, std::nullopt, 2);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].isEmpty());
}

// A refusal of one counter hands back what the others took, and the caller's transaction goes
// on as it was.
TEST_F(JobNumbers, ARefusalTakesNothing) {
    const Template t = cartonTemplate();
    take(db, t, 2);
    const auto refusedInside = [&](const std::optional<BatchItem>& item, qint64 labels) {
        runTransaction(db, [&] {
            EXPECT_THROW(allocateJobNumbers(db, t, item, labels), ProductionError);
            // Still in the caller's transaction: another job takes the same numbers next.
            EXPECT_TRUE(db.inExplicitTransaction());
        });
    };
    refusedInside(std::nullopt, 1); // 批内序号 counts per batch item
    EXPECT_EQ(next("carton"), 3);

    // The per-batch counter, taken after the carton counter, outgrows its three digits: the
    // carton numbers already taken for the job are handed back with it.
    admin.exec(QStringLiteral("UPDATE smart_production.print_counter SET pc_next = 999 "
                              "WHERE pc_name = '%1'")
                   .arg(name("in-batch")));
    refusedInside(kItem, 2);
    EXPECT_EQ(next("carton"), 3) << "the carton counter was given back too";
    EXPECT_EQ(next("in-batch", true), 999);
    const auto fits = take(db, t, 1);
    EXPECT_EQ(fits[0][QStringLiteral("批内序号")], "999");
    EXPECT_EQ(fits[0][QStringLiteral("箱号")], "C000003");

    // The carton counter outgrows 箱号's six digits (外箱号 and SSCC would have room).
    admin.exec(QStringLiteral("UPDATE smart_production.print_counter SET pc_next = 1000000 "
                              "WHERE pc_name = '%1'")
                   .arg(name("carton")));
    refusedInside(kItem, 1);
    EXPECT_EQ(next("carton"), 1000000);

    qputenv("TESSMARK_GS1_COMPANY_PREFIX", "69012");
    try {
        runTransaction(db, [&] { allocateJobNumbers(db, t, kItem, 1); });
        FAIL();
    } catch (const ProductionError& e) {
        EXPECT_TRUE(e.text().english.contains(QStringLiteral("gs1/company_prefix"))) << e.what();
    }
    EXPECT_EQ(next("carton"), 1000000);
}

TEST_F(JobNumbers, AnSsccCounterThatOutgrowsItsRoomIsRefused) {
    qputenv("TESSMARK_GS1_COMPANY_PREFIX", "6901234567"); // leaves 6 digits
    Template t;
    t.parameters = {bound("SSCC", {name("sscc"), {}, 0, false, ParameterSscc{0, {}}, {}})};
    admin.exec(QStringLiteral("INSERT INTO smart_production.print_counter (pc_name, pc_scope, "
                              "pc_next) VALUES ('%1', '', 999998)")
                   .arg(name("sscc")));
    const auto last = take(db, t, 2);
    EXPECT_EQ(last[1][QStringLiteral("SSCC")], "069012345679999999");
    EXPECT_TRUE(isValidSscc(last[1][QStringLiteral("SSCC")]));
    try {
        take(db, t, 1);
        FAIL();
    } catch (const ProductionError& e) {
        EXPECT_TRUE(e.text().english.contains(QStringLiteral("6901234567"))) << e.what();
        EXPECT_TRUE(e.text().chinese.contains(QStringLiteral("SSCC")));
    }
    EXPECT_EQ(next("sscc"), 1000000);
}

// Eight clients with connections of their own take job numbers at once: no carton number and
// no SSCC is printed twice, and together they cover the counter from 1 without a gap.
TEST_F(JobNumbers, ConcurrentClientsNeverShareANumber) {
    const Template t = cartonTemplate();
    constexpr int kClients = 8;
    constexpr int kJobs = 25;
    std::vector<std::vector<QHash<QString, QString>>> printed(kClients);
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            try {
                TSmartDB own(sandbox::appSettings());
                for (int k = 0; k < kJobs; ++k)
                    for (auto& v : take(own, t, 1 + (i + k) % 5))
                        printed[size_t(i)].push_back(std::move(v));
            } catch (const std::exception& e) {
                failures[size_t(i)] = e.what();
            }
        });
    }
    for (std::thread& c : clients)
        c.join();
    for (const std::string& f : failures)
        ASSERT_EQ(f, "");

    QSet<QString> cartons, ssccs;
    qint64 labels = 0;
    for (const auto& list : printed)
        for (const auto& v : list) {
            ++labels;
            const QString carton = v[QStringLiteral("箱号")];
            EXPECT_FALSE(cartons.contains(carton)) << "issued twice: " << carton.toStdString();
            cartons.insert(carton);
            ssccs.insert(v[QStringLiteral("SSCC")]);
            EXPECT_TRUE(isValidSscc(v[QStringLiteral("SSCC")]));
            // Both forms of one label come from the same number.
            EXPECT_EQ(v[QStringLiteral("外箱号")].mid(2).toLongLong(), carton.mid(1).toLongLong());
        }
    EXPECT_EQ(ssccs.size(), labels);
    for (qint64 n = 1; n <= labels; ++n)
        EXPECT_TRUE(cartons.contains(QStringLiteral("C%1").arg(n, 6, 10, QChar(u'0')))) << n;
    EXPECT_EQ(next("carton"), labels + 1);
}

} // namespace
