// The print journal against the sandbox, through the program's own account: what a job records,
// what that account may not do to it, the outcome of each label, and tessmark-print and its
// service printing, reprinting and resuming against fake printers. Every test works on a
// template of its own, whose journal rows it removes afterwards.
#include "counters.h"
#include "fake_printer.h"
#include "print_job.h"
#include "print_tool.h"
#include "printers/profile_store.h"
#include "sandbox.h"
#include "service_client.h"
#include "smart_db.h"
#include "support.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>

using namespace tessmark;
using namespace tessreport::printers;

namespace {

constexpr int kDenied = 1142; // command denied to user

// A ZPL stream cut into its labels (each ends with ^XZ and a line break).
std::vector<QByteArray> zplLabels(const QByteArray& stream) {
    std::vector<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype at; (at = stream.indexOf("^XZ", from)) >= 0; from = at) {
        at += stream.mid(at, 4) == "^XZ\n" ? 4 : 3;
        out.push_back(stream.mid(from, at - from));
    }
    return out;
}

QByteArray joined(const std::vector<QByteArray>& labels, int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += labels[size_t(i)];
    return out;
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        const QString name = QStringLiteral("记录测试 ") + QUuid::createUuid().toString();
        id = db.AddTemplate(QStringLiteral("打印测试"), name, test_support::packLabelBytes(),
                            QString(), true, false);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(config.isValid() && temp.isValid() && work.isValid());
        rows = rowsFile(kRows);
    }
    QString rowsFile(int n) const {
        const QString path = work.filePath(QStringLiteral("rows-%1.csv").arg(n));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(print_test::kHeader);
        for (int i = 1; i <= n; ++i)
            f.write(print_test::csvRow(i));
        return path;
    }
    void TearDown() override {
        const QString jobs =
            QStringLiteral("SELECT pj_id FROM smart_production.print_job WHERE pj_template_id = %1")
                .arg(id);
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_label_status WHERE ps_job "
                                  "IN (%1)")
                       .arg(jobs));
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_label WHERE pl_job IN (%1)")
                       .arg(jobs));
        admin.exec(
            QStringLiteral("DELETE FROM smart_production.print_job WHERE pj_template_id = %1")
                .arg(id));
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'")
                       .arg(counterName()));
        admin.removeTemplates({QString::number(id)});
    }
    QString counterName() const { return QStringLiteral("journal-test-%1").arg(id); }
    QString source() const { return QStringLiteral("db:%1").arg(id); }

    // Profile "line-3" (ZPL over TCP) now sends to `address`.
    void profileTo(const QString& address) {
        PrinterProfile p;
        p.name = QStringLiteral("line-3");
        p.address = address;
        QString error;
        ASSERT_TRUE(saveProfiles({p}, config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
    }
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_CONFIG_HOME", config.path());
        e.insert("TMPDIR", temp.path());
        e.insert("QT_QPA_PLATFORM", "offscreen");
        return e;
    }
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(env());
        p.start(print_test::kTool, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Runs tessmark-print to the end; its exit status, stderr in `err`.
    int tool(const QStringList& args) {
        QProcess p;
        start(p, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The journal job its message names, 0 when none.
    qint64 jobIn(const QByteArray& text) const {
        const auto m = QRegularExpression(QStringLiteral("print journal job (\\d+)"))
                           .match(QString::fromUtf8(text));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }
    JournalJob load(qint64 job) {
        PrintJournal journal(db);
        const auto j = journal.load(job);
        EXPECT_TRUE(j) << job;
        return j.value_or(JournalJob{});
    }
    // Each label's latest status: "sent", "failed", ... or "" for none.
    static std::vector<QString> statuses(const JournalJob& j) {
        std::vector<QString> out;
        for (const auto& l : j.labels)
            out.push_back(l.status ? statusText(*l.status) : QString());
        return out;
    }
    std::vector<PlannedLabel> planned(int n) const {
        std::vector<PlannedLabel> out;
        for (int i = 0; i < n; ++i)
            out.push_back({{{QStringLiteral("净重"), QString::number(20 + i)}}, 1, std::nullopt});
        return out;
    }
    JobRecord header() const {
        JobRecord h;
        h.templateId = id;
        h.templateName = QStringLiteral("记录测试");
        h.templateMd5 = templateMd5(test_support::packLabelBytes());
        h.profile = QStringLiteral("line-3");
        return h;
    }

    static constexpr int kRows = 40;
    TSmartDB db{sandbox::appSettings()};
    sandbox::Admin admin;
    qint32 id = 0;
    QTemporaryDir config, temp, work;
    QString rows;
    QByteArray err;
};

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

// A command-line run records who printed what with which template, label by label; a reprint
// sends the very bytes again, also after the template changed, and is recorded as one.
TEST_F(Journal, CommandLineJobIsRecordedAndReprintsByteForByte) {
    FakePrinter first;
    profileTo(first.address());
    ASSERT_EQ(tool({source(), "--rows", rows, "--profile", "line-3"}), 0) << err.toStdString();
    const qint64 job = jobIn(err);
    ASSERT_GT(job, 0) << err.toStdString();
    const QByteArray original = first.drain();
    const std::vector<QByteArray> labels = zplLabels(original);
    ASSERT_EQ(labels.size(), size_t(kRows));

    const JournalJob j = load(job);
    EXPECT_EQ(j.job.source, JobSource::Command);
    EXPECT_EQ(j.job.templateId, id);
    EXPECT_EQ(j.job.templateMd5,
              admin
                  .scalar(QStringLiteral("SELECT MD5(pt_content) FROM "
                                         "smart_production.print_template WHERE pt_id = %1")
                              .arg(id))
                  .toByteArray());
    EXPECT_EQ(j.job.templateVersion, 0);
    EXPECT_EQ(j.job.profile, "line-3");
    EXPECT_EQ(j.job.address, first.address());
    EXPECT_FALSE(j.job.station.isEmpty());
    EXPECT_FALSE(j.job.osUser.isEmpty());
    ASSERT_EQ(j.labels.size(), size_t(kRows));
    for (int i = 0; i < kRows; ++i) {
        EXPECT_EQ(j.labels[size_t(i)].values.value(QStringLiteral("箱号")),
                  QStringLiteral("K2309A1-%1").arg(i + 1, 6, 10, QChar(u'0')));
        EXPECT_EQ(j.labels[size_t(i)].status, LabelStatus::Sent) << i;
    }

    FakePrinter second;
    profileTo(second.address());
    ASSERT_EQ(tool({"--reprint", QString::number(job)}), 0) << err.toStdString();
    EXPECT_EQ(second.drain(), original);
    const qint64 reprint = jobIn(err);
    EXPECT_EQ(load(reprint).job.reprintOf, job);

    // The template changes: a label printed now differs, its reprint does not.
    QByteArray changed = test_support::packLabelBytes();
    changed.replace("\"text\": \"箱号\"", "\"text\": \"箱 号\"");
    ASSERT_NE(changed, test_support::packLabelBytes());
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("打印测试"), QStringLiteral("记录测试改"),
                                  changed, QString(), true));
    FakePrinter third;
    profileTo(third.address());
    ASSERT_EQ(tool({"--reprint", QStringLiteral("%1:1").arg(job)}), 0) << err.toStdString();
    EXPECT_EQ(third.drain(), labels[1]);
    const JournalJob single = load(jobIn(err));
    EXPECT_EQ(single.job.templateMd5, j.job.templateMd5);
    ASSERT_EQ(single.labels.size(), 1u);
    EXPECT_EQ(single.labels[0].reprintOf, (LabelRef{job, 1}));

    FakePrinter fourth;
    profileTo(fourth.address());
    QStringList now{source(), "--profile", "line-3"};
    for (auto it = j.labels[1].values.cbegin(); it != j.labels[1].values.cend(); ++it)
        now << it.key() + u'=' + it.value();
    ASSERT_EQ(tool(now), 0) << err.toStdString();
    EXPECT_NE(fourth.drain(), labels[1]) << "the changed template prints the same";
    EXPECT_EQ(load(jobIn(err)).job.templateVersion, 1);

    EXPECT_EQ(tool({"--reprint", QStringLiteral("%1:%2").arg(job).arg(kRows)}), 2);
    EXPECT_TRUE(err.contains("has no label 40")) << err.toStdString();
}

// A batch item that chose the template is on the job, its values on the label.
TEST_F(Journal, ABatchItemsJobNamesTheItem) {
    const QString item = QStringLiteral("JT-%1@Z").arg(id);
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("打印测试"),
                                  QStringLiteral("记录测试批号 %1").arg(id),
                                  test_support::packLabelBytes(), item, true));
    FakePrinter printer;
    profileTo(printer.address());
    ASSERT_EQ(tool({"--batch", item, "--profile", "line-3", "箱号=K-9"}), 0) << err.toStdString();
    const JournalJob j = load(jobIn(err));
    EXPECT_EQ(j.job.batch, item);
    EXPECT_EQ(j.job.templateId, id);
    EXPECT_EQ(j.job.templateName, QStringLiteral("记录测试批号 %1").arg(id));
    ASSERT_EQ(j.labels.size(), 1u);
    EXPECT_EQ(j.labels[0].values.value(QStringLiteral("完整批号")),
              QStringLiteral("JT-%1").arg(id));
    EXPECT_EQ(j.labels[0].values.value(QStringLiteral("捻向")), "Z");
    EXPECT_EQ(zplLabels(printer.drain()).size(), 1u);
}

// A printer that stops part way: the labels that never left are failed and a resume prints
// exactly those, once; none of what the printer may have got is printed again. How much the
// connection's buffers hold when the printer stops depends on the machine, so the printer that
// never answers gives the exact case and the one that stops after 20000 bytes the rule.
TEST_F(Journal, ResumeAfterThePrinterStoppedPrintsTheMissingLabelsOnce) {
    FakePrinter reference;
    profileTo(reference.address());
    ASSERT_EQ(tool({source(), "--rows", rows, "--profile", "line-3"}), 0) << err.toStdString();
    const std::vector<QByteArray> labels = zplLabels(reference.drain());
    ASSERT_EQ(labels.size(), size_t(kRows));

    for (const auto behaviour :
         {FakePrinter::Behaviour::NeverAccept, FakePrinter::Behaviour::CloseAfter}) {
        const bool never = behaviour == FakePrinter::Behaviour::NeverAccept;
        SCOPED_TRACE(never ? "never answers" : "stops after 20000 bytes");
        FakePrinter stopping(behaviour, 20000);
        profileTo(stopping.address());
        ASSERT_EQ(tool({source(), "--rows", rows, "--profile", "line-3"}), 3) << err.toStdString();
        const qint64 job = jobIn(err);
        ASSERT_GT(job, 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("--resume %1").arg(job).toUtf8()))
            << err.toStdString();
        const int gotWhole = int(zplLabels(stopping.drain()).size());

        // Sent, then without an outcome, then failed: each part may be empty.
        const std::vector<QString> st = statuses(load(job));
        const auto firstFailed = int(std::find(st.begin(), st.end(), "failed") - st.begin());
        const auto firstUnknown = int(std::find(st.begin(), st.end(), "") - st.begin());
        for (int i = 0; i < kRows; ++i)
            EXPECT_EQ(st[size_t(i)], i >= firstFailed    ? "failed"
                                     : i >= firstUnknown ? ""
                                                         : "sent")
                << i;
        EXPECT_LE(gotWhole, firstFailed) << "a label the printer got would print again";
        if (never) {
            EXPECT_EQ(firstFailed, 0);
        }

        FakePrinter resumed;
        profileTo(resumed.address());
        ASSERT_EQ(tool({"--resume", QString::number(job)}), 0) << err.toStdString();
        EXPECT_EQ(resumed.drain(), joined(labels, firstFailed, kRows));
        if (firstFailed < kRows) {
            const JournalJob r = load(jobIn(err));
            EXPECT_EQ(r.job.resumeOf, job);
            EXPECT_EQ(statuses(r), std::vector<QString>(size_t(kRows - firstFailed), "sent"));

            FakePrinter twice;
            profileTo(twice.address());
            EXPECT_EQ(tool({"--resume", QString::number(job)}), 2);
            EXPECT_TRUE(err.contains("was resumed before")) << err.toStdString();
            EXPECT_EQ(twice.connections(), 0);
        }
    }
}

// A label refused while rendering keeps its number as void; the rest of the run, never sent,
// failed with it and is what a resume prints.
TEST_F(Journal, ARefusedLabelIsVoidAndTheRestFailed) {
    QFile f(rows);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QStringLiteral("K2309,A1,K2309-A1,Z,K-📦,24,23.525,25.1,2023-09-04\n").toUtf8());
    f.write(print_test::csvRow(kRows + 2));
    f.close();
    FakePrinter printer;
    profileTo(printer.address());
    ASSERT_EQ(tool({source(), "--rows", rows, "--profile", "line-3"}), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("U+1F4E6")) << err.toStdString();
    EXPECT_EQ(printer.connections(), 0);
    const qint64 job =
        admin
            .scalar(QStringLiteral("SELECT MAX(pj_id) FROM smart_production.print_job "
                                   "WHERE pj_template_id = %1")
                        .arg(id))
            .toLongLong();
    const JournalJob j = load(job);
    std::vector<QString> expected(size_t(kRows + 2), "failed");
    expected[size_t(kRows)] = "void";
    EXPECT_EQ(statuses(j), expected);
    EXPECT_TRUE(j.labels[size_t(kRows)].detail.contains("U+1F4E6"));

    ASSERT_EQ(tool({"--resume", QString::number(job)}), 0) << err.toStdString();
    EXPECT_EQ(int(zplLabels(printer.drain()).size()), kRows + 1);
}

// A journal that cannot be written stops the job before anything is sent, on the command line
// and in the service, and leaves no half job behind.
TEST_F(Journal, AJournalThatCannotBeWrittenStopsTheJobBeforeAnythingIsSent) {
    FakePrinter printer;
    profileTo(printer.address());
    service_client::Service service(config.path(), {"--check-every", "0"});
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const auto jobs = [&] {
        return admin
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM smart_production.print_job WHERE pj_template_id = %1")
                        .arg(id))
            .toInt();
    };
    // The labels' table is away: the job's row is written, its labels are not.
    admin.exec(QStringLiteral("RENAME TABLE smart_production.print_label TO "
                              "smart_production.print_label_away"));
    const auto back = qScopeGuard([&] {
        admin.exec(QStringLiteral("RENAME TABLE smart_production.print_label_away TO "
                                  "smart_production.print_label"));
    });
    EXPECT_EQ(tool({source(), "--rows", rows, "--profile", "line-3"}), 1);
    EXPECT_TRUE(err.contains("print journal: ") && err.contains("nothing printed"))
        << err.toStdString();
    const auto answer = service_client::request(
        service.port, "POST", "/print",
        QJsonDocument(QJsonObject{{"template", source()},
                                  {"profile", "line-3"},
                                  {"values", service_client::packLabelValues("K-1")}})
            .toJson(QJsonDocument::Compact));
    EXPECT_EQ(answer.status, 503);
    EXPECT_TRUE(answer.json.value("error").toString().contains("nothing printed"));
    EXPECT_EQ(jobs(), 0) << "half a job was left";
    EXPECT_EQ(printer.connections(), 0);
}

// kill -9 while the printer reads: the labels keep no outcome, so a resume prints none of them
// and names them instead; no label reaches a printer twice.
TEST_F(Journal, KilledWhileSendingThenResumedPrintsNoLabelTwice) {
    FakePrinter slow(FakePrinter::Behaviour::TakeNothing);
    profileTo(slow.address());
    QProcess p;
    start(p, {source(), "--rows", rows, "--profile", "line-3"});
    slow.allow(20000);
    ASSERT_EQ(slow.waitFor(20000, 60000).size(), 20000) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(60000));
    const int gotWhole = int(zplLabels(slow.drain()).size());
    const qint64 job =
        admin
            .scalar(
                QStringLiteral(
                    "SELECT MAX(pj_id) FROM smart_production.print_job WHERE pj_template_id = %1")
                    .arg(id))
            .toLongLong();
    ASSERT_GT(job, 0);
    EXPECT_EQ(statuses(load(job)), std::vector<QString>(size_t(kRows), QString()));
    EXPECT_GE(gotWhole, 1);

    FakePrinter resumed;
    profileTo(resumed.address());
    EXPECT_EQ(tool({"--resume", QString::number(job)}), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(
        QStringLiteral("labels 0-%1 have no recorded outcome").arg(kRows - 1).toUtf8()))
        << err.toStdString();
    EXPECT_EQ(resumed.connections(), 0);
}

// The service records each label; a label its printer never took is resumed through
// POST /jobs/ID/resume, once.
TEST_F(Journal, ServiceJobIsRecordedAndResumedOnce) {
    FakePrinter printer;
    FakePrinter away(FakePrinter::Behaviour::NeverAccept);
    PrinterProfile good, down;
    good.name = QStringLiteral("line-3");
    good.address = printer.address();
    down.name = QStringLiteral("line-4");
    down.address = away.address();
    QString error;
    ASSERT_TRUE(
        saveProfiles({good, down}, config.path() + "/Brevant/Tessmark-printers.conf", &error));
    service_client::Service service(config.path(), {"--check-every", "0"});
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const auto body = [&](const char* profile) {
        return QJsonDocument(QJsonObject{{"template", source()},
                                         {"profile", profile},
                                         {"values", service_client::packLabelValues("K-7")},
                                         {"copies", 2}})
            .toJson(QJsonDocument::Compact);
    };

    const auto ok = service_client::request(service.port, "POST", "/print", body("line-3"));
    ASSERT_EQ(ok.status, 200) << QJsonDocument(ok.json).toJson().toStdString();
    const JournalJob j = load(qint64(ok.json.value("job").toDouble()));
    EXPECT_EQ(j.job.source, JobSource::Service);
    EXPECT_EQ(j.job.templateId, id);
    ASSERT_EQ(j.labels.size(), 1u);
    EXPECT_EQ(j.labels[0].copies, 2);
    EXPECT_EQ(j.labels[0].values.value(QStringLiteral("箱号")), "K-7");
    EXPECT_EQ(statuses(j), std::vector<QString>{"sent"});
    const QByteArray printed = printer.drain();

    const auto failed = service_client::request(service.port, "POST", "/print", body("line-4"));
    ASSERT_EQ(failed.status, 502);
    const qint64 job = jobIn(failed.json.value("error").toString().toUtf8());
    ASSERT_GT(job, 0) << failed.json.value("error").toString().toStdString();
    EXPECT_EQ(statuses(load(job)), std::vector<QString>{"failed"});

    const QByteArray path = "/jobs/" + QByteArray::number(job) + "/resume";
    const auto resumed =
        service_client::request(service.port, "POST", path, R"({"profile": "line-3"})");
    ASSERT_EQ(resumed.status, 200) << QJsonDocument(resumed.json).toJson().toStdString();
    EXPECT_EQ(resumed.json.value("printed").toInt(), 1);
    EXPECT_EQ(printer.drain(), printed + printed) << "the same label, copies and all";
    const auto again = service_client::request(service.port, "POST", path, "{}");
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.json.value("error").toString().contains("was resumed before"));
}

} // namespace
