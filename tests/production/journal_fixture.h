// The print journal's tests share this: a template of the store of their own (whose journal
// rows and counter go again afterwards), rows files, printer profiles pointing at fake printers
// and tessmark-print run as production software runs it.
#pragma once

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
#include <QUuid>
#include <gtest/gtest.h>

namespace journal_test {

using namespace tessmark;
using namespace tessreport::printers;

// A ZPL stream cut into its labels (each ends with ^XZ and a line break).
inline std::vector<QByteArray> zplLabels(const QByteArray& stream) {
    // Cuts the stream into labels. Each label runs from the end of the last one through the next
    // "^XZ", plus a line break when one follows. For example, "A^XZ\nB^XZ" gives "A^XZ\n" and then
    // "B^XZ". Anything after the last "^XZ" is dropped.
    std::vector<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype at; (at = stream.indexOf("^XZ", from)) >= 0; from = at) {
        // mid(at, 4) is shorter than four bytes at the stream's end, so a final "^XZ" with no
        // break takes only 3.
        at += stream.mid(at, 4) == "^XZ\n" ? 4 : 3;
        out.push_back(stream.mid(from, at - from));
    }
    return out;
}

// Concatenates the labels from index `from` up to, but not including, `to`. When from == to the
// result is empty. The indexes are not checked, so callers keep them inside the vector.
inline QByteArray joined(const std::vector<QByteArray>& labels, int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += labels[size_t(i)];
    return out;
}
class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh UUID in the name gives each test a template of its own. Its id keys the cleanup,
        // the counter name and the source.
        const QString name = QStringLiteral("记录测试 ") + QUuid::createUuid().toString();
        id = db.AddTemplate(QStringLiteral("打印测试"), name, test_support::packLabelBytes(),
                            QString(), true, false);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(config.isValid() && temp.isValid() && work.isValid());
        // The default rows file for the tests holds kRows rows.
        rows = rowsFile(kRows);
    }
    // Writes the header and then rows 1..n into the work directory. A failed open is reported as a
    // test failure, but the path is still returned.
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
        // This subquery lists the template's job ids for the deletes below. The status and label
        // rows go before the job rows, because once print_job is emptied the subquery would find
        // no jobs and their rows would stay.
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

    // Profile "line-3" (ZPL over TCP) now sends to `address`; `confirm`: it asks the printer
    // whether it printed.
    void profileTo(const QString& address, bool confirm = false,
                   Language language = Language::Zpl) {
        // The saved file holds only this one profile, so each call replaces whatever profile the
        // test saved before.
        PrinterProfile p;
        p.name = QStringLiteral("line-3");
        p.address = address;
        p.confirm = confirm;
        p.language = language;
        p.confirmTimeoutS = 2;
        QString error;
        // The profile is written under the config directory that env() passes as XDG_CONFIG_HOME,
        // so the tool reads it.
        ASSERT_TRUE(saveProfiles({p}, config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
    }
    QProcessEnvironment env() const {
        // The tool's config and temporary files go to this test's own directories. The offscreen
        // platform lets it run without a display.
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
        // A crash yields -1, which keeps it apart from the tool's own exit codes.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The journal job its message names, 0 when none.
    qint64 jobIn(const QByteArray& text) const {
        // The first number after "print journal job " in stdout or stderr text. A message without
        // one yields 0.
        const auto m = QRegularExpression(QStringLiteral("print journal job (\\d+)"))
                           .match(QString::fromUtf8(text));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }
    JournalJob load(qint64 job) {
        PrintJournal journal(db);
        // A job that cannot be loaded fails the test, and an empty JournalJob is returned so the
        // caller can go on.
        const auto j = journal.load(job);
        EXPECT_TRUE(j) << job;
        return j.value_or(JournalJob{});
    }
    // Each label's latest status: "sent", "failed", ... or "" for none.
    static std::vector<QString> statuses(const JournalJob& j) {
        // Statuses in label order, with one entry for each label.
        std::vector<QString> out;
        for (const auto& l : j.labels)
            out.push_back(l.status ? statusText(*l.status) : QString());
        return out;
    }
    std::vector<PlannedLabel> planned(int n) const {
        std::vector<PlannedLabel> out;
        // Label i gets 净重 = 20 + i and one copy each.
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

    // Forty rows, so label indexes run from 0 to 39.
    static constexpr int kRows = 40;
    TSmartDB db{sandbox::appSettings()};
    sandbox::Admin admin;
    qint32 id = 0;
    QTemporaryDir config, temp, work;
    QString rows;
    QByteArray err;
};

} // namespace journal_test
