// Confirmed printing as production records it: tessmark-print and its service against a fake
// printer that prints, each label's outcome in the print journal, the answer and exit status,
// and a resume that prints exactly the labels that failed, once.
#include "journal_fixture.h"

#include <functional>

using namespace journal_test;

namespace {

constexpr int kLabels = 6;

FakePrinter::Speaks speaksOf(Language l) {
    return l == Language::Tspl ? FakePrinter::Speaks::Tspl : FakePrinter::Speaks::Zpl;
}

// A stream of TSPL or ZPL labels cut into its labels.
std::vector<QByteArray> labelsOf(Language l, const QByteArray& stream) {
    if (l == Language::Zpl)
        return zplLabels(stream);
    std::vector<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype at; (at = stream.indexOf("\r\nPRINT ", from)) >= 0;) {
        const qsizetype end = stream.indexOf("\r\n", at + 2) + 2;
        out.push_back(stream.mid(from, end - from));
        from = end;
    }
    return out;
}

std::vector<QString> repeated(std::initializer_list<std::pair<int, const char*>> runs) {
    std::vector<QString> out;
    for (const auto& [n, s] : runs)
        out.insert(out.end(), size_t(n), QString::fromLatin1(s));
    return out;
}

} // namespace

TEST_F(Journal, ConfirmedPrintingFromTheCommandLine) {
    struct Case {
        const char* what;
        Language language;
        std::function<void(FakePrinter&)> trouble;
        int exit;
        const char* says; // %1: the job
        std::vector<QString> statuses;
        int resumeFrom; // the first label a resume prints; -1: it has nothing to print
    };
    const Case cases[] = {
        {"printed", Language::Zpl, [](FakePrinter&) {}, 0,
         "print journal job %1: 6 labels printed, confirmed by the printer",
         repeated({{kLabels, "confirmed"}}), -1},
        {"printed", Language::Tspl, [](FakePrinter&) {}, 0,
         "print journal job %1: 6 labels printed, confirmed by the printer",
         repeated({{kLabels, "confirmed"}}), -1},
        {"paper out at label 4", Language::Zpl,
         [](FakePrinter& p) { p.troubleAt(4, {.paperOut = true}); }, 3,
         "the printer stopped: paper out; 3 of 6 labels confirmed by the printer (print journal "
         "job %1: labels 0-2 confirmed, labels 3-5 failed; --resume %1 prints the failed labels)",
         repeated({{3, "confirmed"}, {3, "failed"}}), 3},
        {"paper out at label 1", Language::Zpl,
         [](FakePrinter& p) { p.troubleAt(1, {.paperOut = true}); }, 3,
         "(print journal job %1: labels 0-5 failed; --resume %1 prints the failed labels)",
         repeated({{kLabels, "failed"}}), 0},
        // TSPL cannot say how many it printed: nothing is failed on a guess.
        {"paper out at label 4", Language::Tspl,
         [](FakePrinter& p) { p.troubleAt(4, {.paperOut = true}); }, 3,
         "sent, unconfirmed: the printer stopped (paper out) and does not say how many labels "
         "it printed; 0 of 6 labels confirmed by the printer (print journal job %1: labels 0-5 "
         "sent, unconfirmed (check them at the printer))",
         repeated({{kLabels, "sent"}}), -1},
        {"head open", Language::Zpl, [](FakePrinter& p) { p.setTrouble({.headOpen = true}); }, 3,
         "the printer cannot print: head open; nothing sent", repeated({{kLabels, "failed"}}), 0},
        {"paused", Language::Tspl, [](FakePrinter& p) { p.setTrouble({.paused = true}); }, 3,
         "the printer cannot print: paused; nothing sent", repeated({{kLabels, "failed"}}), 0},
        {"silent after the job", Language::Zpl, [](FakePrinter& p) { p.answerOnly(1); }, 3,
         "sent, unconfirmed: the printer did not answer its status question within 2 s",
         repeated({{kLabels, "sent"}}), -1},
    };
    const QString six = rowsFile(kLabels);
    std::map<Language, std::vector<QByteArray>> reference;
    for (const Language l : {Language::Zpl, Language::Tspl}) {
        FakePrinter printer;
        profileTo(printer.address(), false, l);
        ASSERT_EQ(tool({source(), "--rows", six, "--profile", "line-3"}), 0) << err.toStdString();
        reference[l] = labelsOf(l, printer.drain());
        ASSERT_EQ(reference[l].size(), size_t(kLabels));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.language == Language::Zpl ? " (zpl)" : " (tspl)"));
        FakePrinter printer;
        printer.speak(speaksOf(c.language));
        c.trouble(printer);
        profileTo(printer.address(), true, c.language);
        EXPECT_EQ(tool({source(), "--rows", six, "--profile", "line-3"}), c.exit);
        const qint64 job = jobIn(err);
        ASSERT_GT(job, 0) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains(QString::fromLatin1(c.says).arg(job)))
            << err.toStdString();
        EXPECT_EQ(statuses(load(job)), c.statuses);

        FakePrinter resumed;
        resumed.speak(speaksOf(c.language));
        profileTo(resumed.address(), true, c.language);
        ASSERT_EQ(tool({"--resume", QString::number(job)}), 0) << err.toStdString();
        if (c.resumeFrom < 0) {
            EXPECT_EQ(resumed.connections(), 0);
            continue;
        }
        EXPECT_EQ(resumed.drain(), joined(reference[c.language], c.resumeFrom, kLabels));
        EXPECT_EQ(statuses(load(jobIn(err))), repeated({{kLabels - c.resumeFrom, "confirmed"}}));
        // Never twice.
        EXPECT_EQ(tool({"--resume", QString::number(job)}), 2);
        EXPECT_TRUE(err.contains("was resumed before")) << err.toStdString();
    }
}

// The service the same, through its JSON: the answer's code, what was confirmed, failed or left
// unconfirmed (labels numbered from 0), the journal, and POST /jobs/ID/resume once the printer
// can print again.
TEST_F(Journal, ConfirmedPrintingThroughTheService) {
    struct Case {
        const char* what;
        Language language;
        std::function<void(FakePrinter&)> trouble;
        int status;
        const char* code;    // empty: printed
        const char* key;     // "failed" or "unconfirmed": the labels it names
        const char* says;    // in `error`
        const char* journal; // the label's status
        bool resumes;
    };
    const Case cases[] = {
        {"printed", Language::Zpl, [](FakePrinter&) {}, 200, "", "", "", "confirmed", false},
        {"printed", Language::Tspl, [](FakePrinter&) {}, 200, "", "", "", "confirmed", false},
        {"ribbon out", Language::Zpl, [](FakePrinter& p) { p.setTrouble({.ribbonOut = true}); },
         502, "printer_not_ready", "failed", "the printer cannot print: ribbon out", "failed",
         true},
        {"head open", Language::Tspl, [](FakePrinter& p) { p.setTrouble({.headOpen = true}); }, 502,
         "printer_not_ready", "failed", "the printer cannot print: head open", "failed", true},
        {"paper out at its label", Language::Zpl,
         [](FakePrinter& p) { p.troubleAt(1, {.paperOut = true}); }, 502, "printer_stopped",
         "failed", "the printer stopped: paper out", "failed", true},
        {"silent after the job", Language::Zpl, [](FakePrinter& p) { p.answerOnly(1); }, 502,
         "printer_unconfirmed", "unconfirmed", "sent, unconfirmed", "sent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.language == Language::Zpl ? " (zpl)" : " (tspl)"));
        FakePrinter printer;
        printer.speak(speaksOf(c.language));
        c.trouble(printer);
        profileTo(printer.address(), true, c.language);
        service_client::Service service(config.path(), {"--check-every", "0"});
        ASSERT_NE(service.port, 0) << service.err.toStdString();
        const QByteArray body =
            QJsonDocument(QJsonObject{{"template", source()},
                                      {"profile", "line-3"},
                                      {"values", service_client::packLabelValues("K-7")}})
                .toJson(QJsonDocument::Compact);
        const auto r = service_client::request(service.port, "POST", "/print", body);
        const QString answer = QString::fromUtf8(QJsonDocument(r.json).toJson());
        ASSERT_EQ(r.status, c.status) << answer.toStdString();
        const qint64 job = qint64(r.json.value("job").toDouble());
        ASSERT_GT(job, 0) << answer.toStdString();
        EXPECT_EQ(statuses(load(job)), std::vector<QString>{QString::fromLatin1(c.journal)});
        if (c.status == 200) {
            EXPECT_EQ(r.json.value("confirmed").toInt(), 1) << answer.toStdString();
            continue;
        }
        EXPECT_EQ(r.json.value("code").toString(), QLatin1String(c.code));
        EXPECT_TRUE(r.json.value("error").toString().contains(QLatin1String(c.says)))
            << answer.toStdString();
        EXPECT_EQ(r.json.value("confirmed").toInt(), 0) << answer.toStdString();
        for (const char* key : {"failed", "unconfirmed"})
            EXPECT_EQ(r.json.value(QLatin1String(key)).toString(),
                      key == std::string_view(c.key) ? QStringLiteral("0") : QString())
                << key << ": " << answer.toStdString();
        if (!c.resumes)
            continue;
        printer.setTrouble({});
        const QByteArray path = "/jobs/" + QByteArray::number(job) + "/resume";
        const auto resumed = service_client::request(service.port, "POST", path, "{}");
        ASSERT_EQ(resumed.status, 200) << QJsonDocument(resumed.json).toJson().toStdString();
        EXPECT_EQ(resumed.json.value("printed").toInt(), 1);
        EXPECT_EQ(resumed.json.value("confirmed").toInt(), 1);
        EXPECT_EQ(printer.printed(), 1);
        EXPECT_EQ(statuses(load(qint64(resumed.json.value("job").toDouble()))),
                  std::vector<QString>{"confirmed"});
        EXPECT_EQ(service_client::request(service.port, "POST", path, "{}").status, 409);
    }
}
