// The "打印记录" window with the real report component against the sandbox's journal: its
// filters, a label shown as it was printed, and a reprint through tessmark-print recorded as one.
#include "app_fixture.h"
#include "journal_search.h"
#include "main_window.h"
#include "message_box.h"
#include "print_job.h"
#include "print_journal_window.h"
#include "printers/profile_store.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

using namespace tessmark;
using namespace fixture;

namespace {

// Where the program and tessmark-print are built.
const QString kProgramDir = QStringLiteral(TESSMARK_BINARY_DIR "/bin");

// Returns the packaged label template's bytes exactly as read, and stops the whole run when the
// file is missing, because every test stores templates made from it; viewerPrintIsRecorded drops
// its first three bytes as a BOM before parsing.
QByteArray baseTemplate() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("base template missing");
    return f.readAll();
}

// The template's journal rows go with it.
void dropJournalOf(qint32 templateId) {
    // The job-id subquery is inlined into both child deletes, so status and label rows go first:
    // were the print_job rows deleted first, the subquery would find no ids and those rows would
    // stay behind.
    const QString jobs =
        QStringLiteral("SELECT pj_id FROM smart_production.print_job WHERE pj_template_id = %1")
            .arg(templateId);
    asAdmin(QStringLiteral("DELETE FROM print_label_status WHERE ps_job IN (%1)").arg(jobs));
    asAdmin(QStringLiteral("DELETE FROM print_label WHERE pl_job IN (%1)").arg(jobs));
    asAdmin(QStringLiteral("DELETE FROM print_job WHERE pj_template_id = %1").arg(templateId));
}

// Answers the viewer's print menu that opens next with 打印到 `profile`.
void choosePrinter(const QString& profile) {
    // Polls every 10 ms because the menu opens only once the caller triggers the print action, and
    // a popup blocks until closed; the timer stops and deletes itself at the first popup it sees,
    // whether or not that popup has the wanted entry.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, profile] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("打印到 %1").arg(profile)) {
                // The popup is closed before the entry is triggered, so the print runs with no
                // popup open; with no matching entry the menu is just closed and nothing is
                // chosen.
                menu->close();
                a->trigger();
                return;
            }
        menu->close();
    });
    poll->start();
}

// Renders each listed row as name:label, for example J1's label 2 as "J1:2"; a job from outside
// this run keeps its numeric id, such as "57:0", which the filter in filtersNarrowTheLabels
// removes.
QStringList shownRows(const PrintJournalWindow& w, const QHash<qint64, QString>& names) {
    QStringList out;
    for (const JournalRow& r : w.rows())
        out << QStringLiteral("%1:%2").arg(names.value(r.job, QString::number(r.job))).arg(r.label);
    return out;
}

} // namespace

// Each test function gets two fresh templates and three recorded jobs from init, and cleanup
// removes their journal rows and the templates again, so nothing carries over between rows of a
// data-driven test.
class TestJournalWindow : public QObject {
    Q_OBJECT

    MessageBoxes boxes;
    // Used both to record the fixture's jobs and statuses and to read and update templates.
    TSmartDB db;
    QString tag; // this run's batch items and cartons start with it
    // Set anew by init; both are stored from the same base template and differ only in name.
    qint32 templateA = 0, templateB = 0;
    QHash<qint64, QString> jobNames; // job id -> J1, J2, J3
    // J3 is backdated to 2020, so newest-first order is J2, J1, J3.
    qint64 j1 = 0, j2 = 0, j3 = 0;

    // A job of `templateId` whose labels carry the cartons given (none: no counter).
    qint64 record(qint32 templateId, const std::optional<QString>& batch,
                  const QStringList& cartons, const QString& profile = QStringLiteral("线1")) {
        // The header copies the stored template's name and the md5 of its content at recording
        // time, which showsALabelAsItWasPrinted relies on after it changes the template.
        JobRecord h;
        h.templateId = templateId;
        h.templateName = db.GetTemplate(templateId)->pt_name;
        h.templateMd5 = templateMd5(db.GetContent(templateId));
        h.batch = batch;
        h.profile = profile;
        // One label per carton given, 净重 counting up from 20: with three cartons, label 1 gets 21,
        // as showsALabelAsItWasPrinted expects.
        std::vector<PlannedLabel> labels;
        for (int i = 0; i < cartons.size(); ++i)
            labels.push_back({{{QStringLiteral("净重"), QString::number(20 + i)},
                               {QStringLiteral("完整批号"), batch.value_or(QString())}},
                              1,
                              std::nullopt});
        // Gives one value map per label, with 箱号 set to the carton, or an empty map for an empty
        // carton string, as J3's single label has; it indexes cartons by i, so n must not exceed
        // the cartons given.
        const NumbersHook numbers = [&](TMySQL56ConnEx&, qint64 n) {
            std::vector<QHash<QString, QString>> out;
            for (qint64 i = 0; i < n; ++i)
                out.push_back(
                    cartons[int(i)].isEmpty()
                        ? QHash<QString, QString>{}
                        : QHash<QString, QString>{{QStringLiteral("箱号"), cartons[int(i)]}});
            return out;
        };
        // Only the new job's id is kept; the fixture refers to jobs by id everywhere.
        return PrintJob::begin(db, h, std::move(labels), numbers).id();
    }
    // Appends one more status for one label; repeated calls stack up, and the filters go by the
    // latest one.
    void status(qint64 job, int label, LabelStatus s) {
        PrintJournal(db).appendStatus(job, {label}, s);
    }

private slots:
    // Points the windows at the built report plugin, and makes a per-run tag so batch and carton
    // filters match only this run's rows, not those left by other runs.
    void initTestCase() {
        qputenv("TESSMARK_REPORT_COMPONENT", TESSMARK_BINARY_DIR "/bin/libtessreport.so");
        tag = QStringLiteral("JW%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    }
    // Message boxes shown and queued answers are reset so each test counts only its own boxes.
    void init() {
        boxes.clear();
        boxes.answers.clear();
        templateA = addTemplateWithContent(QStringLiteral("记录窗口"), tag + QStringLiteral("-甲"),
                                           baseTemplate());
        templateB = addTemplateWithContent(QStringLiteral("记录窗口"), tag + QStringLiteral("-乙"),
                                           baseTemplate());
        QVERIFY(templateA > 0 && templateB > 0);
        // J3 is old, J1 then J2 newest; statuses: J1 confirmed, sent, none; J2 failed, void.
        j3 = record(templateA, std::nullopt, {QString()});
        status(j3, 0, LabelStatus::Sent);
        // Backdated to 10:00 on 2020-01-05 so the date rows can pick it out alone and it sorts
        // below J1 and J2.
        asAdmin(QStringLiteral("UPDATE print_job SET pj_time = '2020-01-05 10:00:00' WHERE pj_id "
                               "= %1")
                    .arg(j3));
        j1 = record(templateA, tag + QStringLiteral("-A1@Z"),
                    {tag + QStringLiteral("-0101"), tag + QStringLiteral("-0102"),
                     tag + QStringLiteral("-0103")});
        // Label 0 gets Sent then Confirmed, label 1 only Sent, label 2 nothing, which gives the
        // Confirmed, Sent and Unknown filter cases.
        status(j1, 0, LabelStatus::Sent);
        status(j1, 0, LabelStatus::Confirmed);
        status(j1, 1, LabelStatus::Sent);
        // On template B, so the template filter separates J2 from J1 and J3.
        j2 = record(templateB, tag + QStringLiteral("-B2@S"),
                    {tag + QStringLiteral("-0201"), tag + QStringLiteral("-0202")});
        status(j2, 0, LabelStatus::Failed);
        status(j2, 1, LabelStatus::Void);
        jobNames = {
            {j1, QStringLiteral("J1")}, {j2, QStringLiteral("J2")}, {j3, QStringLiteral("J3")}};
    }
    // Journal rows are dropped before their template, using dropJournalOf's subquery on the
    // template id.
    void cleanup() {
        for (qint32 id : {templateA, templateB}) {
            dropJournalOf(id);
            deleteTemplate(id);
        }
    }

    // Expected rows list the newest job first and, within a job, the highest label index first;
    // the filters all apply together.
    void filtersNarrowTheLabels_data() {
        QTest::addColumn<QString>("from"); // yyyy-MM-dd, empty: no date filter
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("batch"); // after the run's tag
        QTest::addColumn<QString>("carton");
        QTest::addColumn<QString>("templ"); // "A", "B", "" every template
        QTest::addColumn<int>("status");    // StatusFilter
        QTest::addColumn<QStringList>("shown");
        const int any = int(StatusFilter::Any);
        // Template A holds J1's three labels and J3's one; J3 comes last as the oldest.
        QTest::newRow("a template's labels, newest first")
            << ""
            << ""
            << ""
            << ""
            << "A" << any << QStringList{"J1:2", "J1:1", "J1:0", "J3:0"};
        QTest::newRow("the other template") << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "B" << any << QStringList{"J2:1", "J2:0"};
        QTest::newRow("a batch item") << ""
                                      << ""
                                      << "-B2@S"
                                      << ""
                                      << "" << any << QStringList{"J2:1", "J2:0"};
        // The batch is a prefix match: tag plus "-" starts both J1's and J2's batch, and J3 has no
        // batch so it is absent.
        QTest::newRow("the start of a batch item")
            << ""
            << ""
            << "-"
            << ""
            << "" << any << QStringList{"J2:1", "J2:0", "J1:2", "J1:1", "J1:0"};
        QTest::newRow("a carton") << ""
                                  << ""
                                  << ""
                                  << "-0102"
                                  << "" << any << QStringList{"J1:1"};
        // tag-02 is the start of J2's cartons 0201 and 0202 only.
        QTest::newRow("the start of a carton") << ""
                                               << ""
                                               << ""
                                               << "-02"
                                               << "" << any << QStringList{"J2:1", "J2:0"};
        // Carton -0102 belongs to J1 on template A, so combined with template B nothing is left.
        QTest::newRow("a carton of another template") << ""
                                                      << ""
                                                      << ""
                                                      << "-0102"
                                                      << "B" << any << QStringList{};
        QTest::newRow("dates: the old job only") << "2020-01-05"
                                                 << "2020-01-05"
                                                 << ""
                                                 << ""
                                                 << "A" << any << QStringList{"J3:0"};
        QTest::newRow("dates: the day after it") << "2020-01-06"
                                                 << "2020-01-06"
                                                 << ""
                                                 << ""
                                                 << "A" << any << QStringList{};
        // J1's label 0 was Sent and then Confirmed; only the later status counts, so it shows here
        // and not under Sent.
        QTest::newRow("confirmed: the latest status counts")
            << ""
            << ""
            << ""
            << ""
            << "A" << int(StatusFilter::Confirmed) << QStringList{"J1:0"};
        QTest::newRow("sent") << ""
                              << ""
                              << ""
                              << ""
                              << "A" << int(StatusFilter::Sent) << QStringList{"J1:1", "J3:0"};
        QTest::newRow("failed") << ""
                                << ""
                                << ""
                                << ""
                                << "B" << int(StatusFilter::Failed) << QStringList{"J2:0"};
        QTest::newRow("void") << ""
                              << ""
                              << ""
                              << ""
                              << "B" << int(StatusFilter::Void) << QStringList{"J2:1"};
        // J1's label 2 never got a status.
        QTest::newRow("unknown: no outcome recorded")
            << ""
            << ""
            << ""
            << ""
            << "A" << int(StatusFilter::Unknown) << QStringList{"J1:2"};
        // "%" is typed without the tag and must match only a literal percent sign, which no carton
        // here contains.
        QTest::newRow("a wildcard is a character") << ""
                                                   << ""
                                                   << ""
                                                   << "%"
                                                   << "" << any << QStringList{};
    }
    void filtersNarrowTheLabels() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, batch);
        QFETCH(QString, carton);
        QFETCH(QString, templ);
        QFETCH(int, status);
        QFETCH(QStringList, shown);
        PrintJournalWindow w(0, kProgramDir);
        // The date filter is switched on only for rows that give a start date.
        auto* dates = control<QCheckBox>(&w, "dateCheck");
        dates->setChecked(!from.isEmpty());
        if (!from.isEmpty()) {
            // The date edits are the station's dates; the old job is at 10:00 UTC that day.
            const QDateTime old(QDate(2020, 1, 5), QTime(10, 0), QTimeZone::utc());
            // Shift is the local date of 10:00 UTC on 2020-01-05 minus its UTC date: at UTC+8 it
            // is 18:00 the same day, shift 0; at UTC−11 it is 23:00 on the 4th, shift −1, so both
            // date edits move back a day.
            const int shift =
                int(old.toLocalTime().date().toJulianDay() - old.date().toJulianDay());
            control<QDateEdit>(&w, "fromEdit")
                ->setDate(QDate::fromString(from, Qt::ISODate).addDays(shift));
            control<QDateEdit>(&w, "toEdit")
                ->setDate(QDate::fromString(to, Qt::ISODate).addDays(shift));
        }
        if (!batch.isEmpty())
            control<QLineEdit>(&w, "batchEdit")->setText(tag + batch);
        if (!carton.isEmpty())
            control<QLineEdit>(&w, "cartonEdit")->setText(carton == "%" ? carton : tag + carton);
        auto* templates = control<QComboBox>(&w, "templateCombo");
        // Index 0 stands for no template filter; otherwise the entry whose data is the template id
        // is chosen, and findData gives −1 when it is missing, which the next check catches.
        templates->setCurrentIndex(
            templ.isEmpty() ? 0 : templates->findData(templ == "A" ? templateA : templateB));
        QVERIFY(templates->currentIndex() >= 0);
        auto* statuses = control<QComboBox>(&w, "statusCombo");
        // The status combo's item data holds the StatusFilter value as an int.
        statuses->setCurrentIndex(statuses->findData(status));
        QTest::mouseClick(control<QPushButton>(&w, "searchButton"), Qt::LeftButton);
        // The wildcard case would see every carton of the journal: only ours are compared.
        QStringList ours = shownRows(w, jobNames);
        // Our rows are named J1 to J3; any other job shows as a number and is dropped.
        ours.erase(std::remove_if(ours.begin(), ours.end(),
                                  [](const QString& r) { return !r.startsWith(u'J'); }),
                   ours.end());
        QCOMPARE(ours, shown);
        // A search that works shows no message box.
        QVERIFY(boxes.texts.isEmpty());
    }

    // The label shown is the template text the job printed (also after the template changed)
    // with that label's values as the viewer's values.
    void showsALabelAsItWasPrinted() {
        // The content J1 was recorded with, kept to prove the view ignores later edits.
        const QByteArray printed = db.GetContent(templateA);
        QByteArray changed = printed;
        changed.replace("\"K2309A1-000123\"", "\"changed\"");
        // Makes sure the sample really occurs, else the check that the view lacks "changed" would
        // prove nothing.
        QVERIFY(changed != printed);
        const PrintTemplate t = *db.GetTemplate(templateA);
        // The stored template now differs from what J1 printed.
        QVERIFY(
            db.UpdateTemplate(templateA, t.pt_group, t.pt_name, changed, t.apply_to, t.is_visible));

        PrintJournalWindow w(templateA, kProgramDir);
        auto* table = control<QTableWidget>(&w, "journalTable");
        // Template A lists J1:2, J1:1, J1:0, J3:0, so row 1 is J1's label 1.
        QCOMPARE(shownRows(w, jobNames).value(1), QStringLiteral("J1:1"));
        table->selectRow(1);
        // A file profile named 线1 lets a print be detected as the file appearing; the check after
        // the click expects no file.
        tessreport::printers::PrinterProfile line;
        line.name = QStringLiteral("线1");
        line.target = tessreport::printers::Target::File;
        line.address = QDir(home()).filePath(QStringLiteral("label-view.zpl"));
        QVERIFY(tessreport::printers::saveProfiles({line}));
        QString shown, title, refused;
        // Registered before the click because the label view is modal and the click returns only
        // after it closes; the predicate picks the journal's label view by object name.
        whenModal<QDialog>(
            [&](QDialog& view) {
                shown = view.property("shownTemplate").toString();
                title = control<QLabel>(&view, "labelViewTitle")->text();
                // Its viewer's print is refused: a label printed again goes through 重打.
                QAction* print = nullptr;
                for (QAction* a : view.findChildren<QAction*>(QStringLiteral("print")))
                    if (a->isEnabled())
                        print = a;
                if (print) {
                    // The refusal box is armed, and the printer menu answered, before the trigger,
                    // since both open while the trigger runs.
                    whenModal<QMessageBox>([&](QMessageBox& box) {
                        refused = box.text();
                        box.reject();
                    });
                    choosePrinter(QStringLiteral("线1"));
                    print->trigger();
                    QTRY_VERIFY(!refused.isEmpty());
                }
                // Closing the view lets the click on showLabelButton return.
                view.reject();
            },
            [](QDialog& view) { return view.objectName() == "journalLabelView"; });
        QTest::mouseClick(control<QPushButton>(&w, "showLabelButton"), Qt::LeftButton);
        // The view's title is printed when no template was shown, to tell why.
        QVERIFY2(!shown.isEmpty(), qPrintable(title));
        QVERIFY2(refused.contains(QStringLiteral("重打")), qPrintable(refused));
        QVERIFY(!QFile::exists(line.address));
        QVERIFY2(!shown.contains(QStringLiteral("changed")), "the template as it is now");
        // Each parameter's sample is what the view shows for it.
        QHash<QString, QString> samples;
        for (const QJsonValue p :
             QJsonDocument::fromJson(shown.toUtf8()).object().value("parameters").toArray())
            samples.insert(p["name"].toString(), p["sample"].toString());
        // Label 1 of J1: carton tag-0102, 净重 20+1, and J1's batch.
        QCOMPARE(samples.value(QStringLiteral("箱号")), tag + QStringLiteral("-0102"));
        QCOMPARE(samples.value(QStringLiteral("净重")), QStringLiteral("21"));
        QCOMPARE(samples.value(QStringLiteral("完整批号")), tag + QStringLiteral("-A1@Z"));
        // A value the label did not have printed empty, not the template's sample.
        QCOMPARE(samples.value(QStringLiteral("筒数")), QString());
        QVERIFY(boxes.texts.isEmpty());
    }

    // 重打 asks, naming the label and the printer, runs tessmark-print --reprint and shows its
    // answer; the journal then holds the reprint, linked to the label, and the printer got the
    // same bytes as the first time.
    void reprintsTheIdenticalLabelAsAReprint() {
        // Both profiles write files under the fixture's home, so what each printer got can be read
        // back.
        const QDir out(home());
        const auto profile = [&](const QString& name, const QString& file) {
            tessreport::printers::PrinterProfile p;
            p.name = name;
            p.target = tessreport::printers::Target::File;
            p.address = out.filePath(file);
            return p;
        };
        QString error;
        QVERIFY2(tessreport::printers::saveProfiles(
                     {profile(QStringLiteral("线1"), QStringLiteral("first.zpl")),
                      profile(QStringLiteral("复核"), QStringLiteral("again.zpl"))},
                     tessreport::printers::profilesFilePath(), &error),
                 qPrintable(error));
        // Earlier runs' files are removed so only this run's prints can satisfy the checks.
        QFile::remove(out.filePath(QStringLiteral("first.zpl")));
        QFile::remove(out.filePath(QStringLiteral("again.zpl")));
        // The first print goes through tessmark-print against template B's stored content, with up
        // to two minutes to finish.
        QProcess first;
        first.start(kProgramDir + QStringLiteral("/tessmark-print"),
                    {QStringLiteral("db:%1").arg(templateB), QStringLiteral("--profile"),
                     QStringLiteral("线1"), QStringLiteral("净重=23.5"),
                     QStringLiteral("箱号=%1-0301").arg(tag)});
        QVERIFY2(first.waitForFinished(120000), qPrintable(first.errorString()));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        QFile firstFile(out.filePath(QStringLiteral("first.zpl")));
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = firstFile.readAll();
        QVERIFY(!firstBytes.isEmpty());

        // The newest row of template B is the job just printed, not J2.
        PrintJournalWindow w(templateB, kProgramDir);
        const JournalRow original = w.rows().front();
        QVERIFY(original.job != j2);
        QCOMPARE(original.profile, QStringLiteral("线1"));
        auto* profiles = control<QComboBox>(&w, "profileCombo");
        // The profile combo starts at the original's printer; 复核 is chosen so the reprint lands in
        // again.zpl.
        QCOMPARE(profiles->currentText(), QStringLiteral("线1")); // the original's
        profiles->setCurrentText(QStringLiteral("复核"));

        // Refused at the question: nothing runs.
        boxes.answers << message_box::Answer::Cancel;
        QTest::mouseClick(control<QPushButton>(&w, "reprintButton"), Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(
            boxes.texts[0].contains(QStringLiteral("复核")) &&
                boxes.texts[0].contains(QStringLiteral("任务 %1 的第 0 张标签").arg(original.job)),
            qPrintable(boxes.texts[0]));
        QVERIFY(control<QPushButton>(&w, "reprintButton")->isEnabled());
        QCOMPARE(w.rows().front().job, original.job);

        boxes.clear();
        // With Ok the reprint runs; the wait allows two minutes for the second box, which shows
        // the outcome.
        boxes.answers << message_box::Answer::Ok;
        QTest::mouseClick(control<QPushButton>(&w, "reprintButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 120000);
        // Refreshed: the reprint on top, and the answer names it.
        QCOMPARE(boxes.texts[1], QStringLiteral("已重打任务 %1 的第 0 张标签：记录为任务 %2，打印机"
                                                "配置“复核”，状态：已发送。")
                                     .arg(original.job)
                                     .arg(w.rows().front().job));
        // Linked to the label it repeats.
        const JournalRow again = w.rows().front();
        QVERIFY(again.job != original.job);
        // The reprint points at label 0 of the original job.
        QCOMPARE(again.reprintOf, (LabelRef{original.job, 0}));
        QCOMPARE(again.profile, QStringLiteral("复核"));
        // Reloaded from the journal: the reprint is recorded by tessmark-print as a Command job,
        // with the system user filled in.
        const auto job = PrintJournal(db).load(again.job);
        QVERIFY(job);
        QCOMPARE(job->job.reprintOf, original.job);
        QCOMPARE(job->job.source, JobSource::Command);
        QVERIFY(!job->job.osUser.isEmpty());
        QFile againFile(out.filePath(QStringLiteral("again.zpl")));
        QVERIFY(againFile.open(QIODevice::ReadOnly));
        // Same bytes as the first print, though sent to another profile.
        QCOMPARE(againFile.readAll(), firstBytes);
    }

    // The main window's viewer printing to a label printer's profile: the label is on the journal
    // (source viewer) with the number its counter gave, before it is sent; a journal that
    // cannot be written stops the print with the reason and sends nothing.
    void viewerPrintIsRecorded() {
        // Per-run counter name, so its numbering starts fresh and the guard can delete it.
        const QString counter = tag + QStringLiteral("-箱");
        QJsonDocument doc = QJsonDocument::fromJson(baseTemplate().mid(3)); // after the BOM
        QJsonObject root = doc.object();
        QJsonArray parameters = root["parameters"].toArray();
        // A non-const QJsonArray hands out references, so assigning p writes the edited object
        // back into parameters.
        for (auto p : parameters) {
            QJsonObject o = p.toObject();
            if (o["name"] == QStringLiteral("箱号"))
                o["counter"] = QJsonObject{{"name", counter}, {"prefix", "C"}, {"width", 4}};
            p = o;
        }
        root["parameters"] = parameters;
        const qint32 numbered = addTemplateWithContent(
            QStringLiteral("记录窗口"), tag + QStringLiteral("-丙"), QJsonDocument(root).toJson());
        QVERIFY(numbered > 0);
        // Removes the journal rows, the template and the counter row even when a check returns
        // early.
        const auto drop = qScopeGuard([&] {
            dropJournalOf(numbered);
            deleteTemplate(numbered);
            asAdmin(QStringLiteral("DELETE FROM print_counter WHERE pc_name = '%1'").arg(counter));
        });
        const QString file = QDir(home()).filePath(QStringLiteral("viewer.zpl"));
        QFile::remove(file);
        tessreport::printers::PrinterProfile line;
        line.name = QStringLiteral("线1");
        line.target = tessreport::printers::Target::File;
        line.address = file;
        QVERIFY(tessreport::printers::saveProfiles({line}));

        auto w = openMainWindow(QStringList{fakeProgramPath()});
        // Whatever other templates the store holds: this group, as the user picks it.
        auto* groups = control<QComboBox>(w.get(), "cbxTemplateGroup");
        const int group = groups->findText(QStringLiteral("记录窗口"));
        QVERIFY(group >= 0);
        groups->setCurrentIndex(group);
        // setCurrentIndex does not emit activated, so it is emitted here to make the window react
        // as to a user's pick.
        emit groups->activated(group);
        auto* list = control<QListWidget>(w.get(), "lbxTemplateList");
        const auto found = list->findItems(tag + QStringLiteral("-丙"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        list->setCurrentItem(found.first());
        // Waits until the browser shows the chosen template before printing it.
        QTRY_COMPARE(control<QLabel>(w.get(), "lbPTName")->text(), tag + QStringLiteral("-丙"));
        QAction* print = nullptr;
        for (QAction* a : w->findChildren<QAction*>(QStringLiteral("print")))
            if (a->isEnabled())
                print = a;
        QVERIFY(print);
        // The menu answer is armed before every trigger, because the trigger opens the printer
        // menu.
        const auto printTo = [&](const QString& profile) {
            choosePrinter(profile);
            print->trigger();
        };

        printTo(QStringLiteral("线1"));
        // The file appearing means the label was sent.
        QTRY_VERIFY(QFile::exists(file));
        const auto jobs = [&] {
            JournalFilter f;
            f.templateId = numbered;
            return searchJournal(db, f, 0, 10).rows;
        };
        const std::vector<JournalRow> recorded = jobs();
        // Exactly one job for this template: the viewer print recorded one.
        QCOMPARE(recorded.size(), size_t(1));
        const auto job = PrintJournal(db).load(recorded.front().job);
        QVERIFY(job);
        QCOMPARE(job->job.source, JobSource::Viewer);
        QCOMPARE(job->job.profile, QStringLiteral("线1"));
        QCOMPARE(job->job.address, file);
        QCOMPARE(job->job.templateMd5, templateMd5(db.GetContent(numbered)));
        // The counter's number is both the label's 箱号 value and its carton.
        QCOMPARE(job->labels.front().values.value(QStringLiteral("箱号")), QStringLiteral("C0001"));
        QCOMPARE(job->labels.front().carton, QStringLiteral("C0001"));
        QCOMPARE(job->labels.front().status, std::optional(LabelStatus::Sent));
        // The printer got the counter's number, not the template's sample.
        QFile sent(file);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        const QByteArray bytes = sent.readAll();
        QVERIFY(!bytes.contains("K2309A1-000123"));

        // The labels' table is away: nothing is sent, the viewer says why.
        QFile::remove(file);
        // Renaming the labels' table makes the journal write fail; the guard renames it back even
        // on a failed check, so later tests still have it.
        asAdmin(QStringLiteral("RENAME TABLE print_label TO print_label_away"));
        const auto back = qScopeGuard(
            [] { asAdmin(QStringLiteral("RENAME TABLE print_label_away TO print_label")); });
        QString said;
        // Armed before the print, since the error box is modal.
        whenModal<QMessageBox>([&](QMessageBox& box) {
            said = box.text();
            box.reject();
        });
        printTo(QStringLiteral("线1"));
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.startsWith(QStringLiteral("打印记录无法写入数据库，未打印")),
                 qPrintable(said));
        // The failed journal write must stop the print, so no file is written.
        QVERIFY(!QFile::exists(file));
    }
};

// Runs this class's slots as the test program.
TESSMARK_APP_TEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
