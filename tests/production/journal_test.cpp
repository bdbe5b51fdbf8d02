// The print journal against the sandbox, through the program's own account: what a job records,
// what that account may not do to it, and the outcome of each label and what a resume takes.
#include "journal_fixture.h"

using namespace journal_test;

namespace {

constexpr int kDenied = 1142; // command denied to user

// The journal is only ever added to: the program's account may not rewrite history.
TEST_F(Journal, ProgramAccountMayAddRowsButNeverChangeOrRemoveThem) {
    PrintJob job = PrintJob::begin(db, header(), planned(1));
    job.sent(1);
    const QString j = QString::number(job.id());
    for (const QString& sql : {
             QStringLiteral("UPDATE print_job SET pj_profile = 'x' WHERE pj_id = %1").arg(j),
             QStringLiteral("DELETE FROM print_job WHERE pj_id = %1").arg(j),
             QStringLiteral("UPDATE print_label SET pl_values = '{}' WHERE pl_job = %1").arg(j),
             QStringLiteral("DELETE FROM print_label WHERE pl_job = %1").arg(j),
             QStringLiteral("UPDATE print_label_status SET ps_status = 'void' WHERE ps_job = %1")
                 .arg(j),
             QStringLiteral("DELETE FROM print_label_status WHERE ps_job = %1").arg(j),
             QStringLiteral("TRUNCATE TABLE print_label_status"),
             QStringLiteral("DROP TABLE print_label"),
             QStringLiteral("ALTER TABLE print_job ADD COLUMN x INT"),
             // An upsert is an update in disguise.
             QStringLiteral("INSERT INTO print_label_status (ps_id, ps_job, ps_label, ps_status, "
                            "ps_time) SELECT ps_id, ps_job, ps_label, 'void', ps_time FROM "
                            "print_label_status WHERE ps_job = %1 ON DUPLICATE KEY UPDATE "
                            "ps_status = 'void'")
                 .arg(j),
         }) {
        try {
            db.ExecuteDirect(sql);
            ADD_FAILURE() << "allowed: " << sql.toStdString();
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), kDenied) << sql.toStdString() << ": " << e.what();
        }
    }
    EXPECT_EQ(statuses(load(job.id())), std::vector<QString>{"sent"});
}

// Counter numbers are taken in the transaction that records the job: merged into each label's
// values and its carton column, or, when anything in that transaction fails, not taken at all.
TEST_F(Journal, NumbersAreTakenWithTheJobOrNotAtAll) {
    const CounterDefinition counter{counterName(), QStringLiteral("C"), 6};
    const NumbersHook numbers = [&](TMySQL56ConnEx& on, qint64 n) {
        const CounterBlock b = allocateCounter(on, counter, std::nullopt, n);
        std::vector<QHash<QString, QString>> out;
        for (qint64 i = 0; i < n; ++i)
            out.push_back({{QStringLiteral("箱号"), b.text(i)}});
        return out;
    };
    PrintJob job = PrintJob::begin(db, header(), planned(3), numbers);
    const JournalJob stored = load(job.id());
    ASSERT_EQ(stored.labels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QString carton = QStringLiteral("C%1").arg(i + 1, 6, 10, QChar(u'0'));
        EXPECT_EQ(job.labels()[size_t(i)].values.value(QStringLiteral("箱号")), carton);
        EXPECT_EQ(stored.labels[size_t(i)].values, job.labels()[size_t(i)].values);
        EXPECT_EQ(stored.labels[size_t(i)].carton, carton);
        EXPECT_FALSE(stored.labels[size_t(i)].status) << "no outcome before anything was sent";
    }
    // A reprint prints the numbers its original took, and a search by carton finds it too.
    PrintJournal journal(db);
    const Replay again = planReprint(journal, job.id(), 1);
    const PrintJob reprint = PrintJob::begin(db, again.header, again.labels);
    EXPECT_EQ(load(reprint.id()).labels.at(0).carton, QStringLiteral("C000002"));
    EXPECT_EQ(stored.job.dbUser, admin
                                     .scalar(QStringLiteral("SELECT pj_db_user FROM "
                                                            "smart_production.print_job WHERE "
                                                            "pj_id = %1")
                                                 .arg(job.id()))
                                     .toString());
    EXPECT_TRUE(stored.job.dbUser.startsWith(sandbox::appSettings().dbUser + u'@'))
        << stored.job.dbUser.toStdString();

    const auto jobsNow = [&] {
        return admin
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM smart_production.print_job WHERE pj_template_id = %1")
                        .arg(id))
            .toInt();
    };
    const int before = jobsNow();
    const NumbersHook failing = [&](TMySQL56ConnEx& on,
                                    qint64 n) -> std::vector<QHash<QString, QString>> {
        numbers(on, n);
        throw ProductionError({QStringLiteral("refused"), QStringLiteral("拒绝")});
    };
    EXPECT_THROW(PrintJob::begin(db, header(), planned(2), failing), ProductionError);
    EXPECT_EQ(jobsNow(), before);
    EXPECT_EQ(peekCounter(db, counter, std::nullopt), 4) << "numbers of a job never recorded";
}

struct OutcomeCase {
    const char* name;
    std::function<void(PrintJob&)> outcome;
    std::vector<QString> statuses; // "" : none recorded
    std::vector<int> resumed;
    std::vector<int> unknown;
};

class Outcomes : public Journal, public ::testing::WithParamInterface<OutcomeCase> {};

// Resume prints the labels that certainly never reached the printer, and nothing else.
TEST_P(Outcomes, ResumePrintsOnlyLabelsThatNeverReachedThePrinter) {
    const OutcomeCase& c = GetParam();
    PrintJob job = PrintJob::begin(db, header(), planned(5));
    c.outcome(job);
    EXPECT_EQ(statuses(load(job.id())), c.statuses);
    PrintJournal journal(db);
    TwoLanguages nothing;
    const Replay r = planResume(journal, job.id(), &nothing);
    std::vector<int> resumed;
    for (const auto& l : r.labels) {
        resumed.push_back(l.reprintOf->label);
        EXPECT_EQ(l.values, job.labels()[size_t(l.reprintOf->label)].values);
    }
    EXPECT_EQ(resumed, c.resumed);
    EXPECT_EQ(r.unknown, c.unknown);
    EXPECT_EQ(r.header.resumeOf, job.id());
    EXPECT_EQ(r.templateText, test_support::packLabelBytes());
    if (resumed.empty()) {
        EXPECT_FALSE(nothing.english.isEmpty());
        return;
    }
    // Once: a second resume, also one planned before the first was recorded, prints nothing.
    const Replay again = planResume(journal, job.id(), &nothing);
    const PrintJob first = PrintJob::begin(db, r.header, r.labels);
    EXPECT_THROW(planResume(journal, job.id(), &nothing), ProductionError);
    EXPECT_THROW(PrintJob::begin(db, again.header, again.labels), ProductionError);
    EXPECT_EQ(load(first.id()).job.resumeOf, job.id());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Outcomes,
    ::testing::Values(
        OutcomeCase{"AllSent",
                    [](PrintJob& j) { j.sent(5); },
                    {"sent", "sent", "sent", "sent", "sent"},
                    {},
                    {}},
        OutcomeCase{"ThirdRefused",
                    [](PrintJob& j) { j.refused(2, QStringLiteral("no font")); },
                    {"failed", "failed", "void", "failed", "failed"},
                    {0, 1, 3, 4},
                    {}},
        OutcomeCase{"StoppedBeforeSending",
                    [](PrintJob& j) { j.stopped(QStringLiteral("disk full")); },
                    {"failed", "failed", "failed", "failed", "failed"},
                    {0, 1, 2, 3, 4},
                    {}},
        // Two got whole, the third left whole but was never acknowledged: it may have printed.
        OutcomeCase{"PrinterStopped",
                    [](PrintJob& j) { j.sent(2, 3, QStringLiteral("reset")); },
                    {"sent", "sent", "", "failed", "failed"},
                    {3, 4},
                    {2}},
        OutcomeCase{"ResetWithEverythingWritten",
                    [](PrintJob& j) { j.sent(0, 5, QStringLiteral("reset")); },
                    {"", "", "", "", ""},
                    {},
                    {0, 1, 2, 3, 4}},
        OutcomeCase{
            "NoOutcomeRecorded", [](PrintJob&) {}, {"", "", "", "", ""}, {}, {0, 1, 2, 3, 4}},
        OutcomeCase{"Confirmed",
                    [](PrintJob& j) {
                        j.sent(5);
                        j.confirmed(0, 5);
                    },
                    {"confirmed", "confirmed", "confirmed", "confirmed", "confirmed"},
                    {},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
