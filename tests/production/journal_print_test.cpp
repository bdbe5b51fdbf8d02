// tessmark-print and its service on the print journal against fake printers: what a run
// records, reprints byte for byte, resumes once after a printer stopped or the process was
// killed, and a journal that cannot be written.
#include "journal_fixture.h"

#include <QScopeGuard>
#include <csignal>

using namespace journal_test;

namespace {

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
    // The service opens the printer's connection while the label is made; nothing goes on it.
    EXPECT_TRUE(printer.received().isEmpty());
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
    good.confirm = down.confirm = false;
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
    // The command line prints one copy a label: it refuses rather than print fewer.
    EXPECT_EQ(tool({"--reprint", QString::number(j.job.id)}), 2);
    EXPECT_TRUE(err.contains("printed with 2 copies")) << err.toStdString();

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
