// How long a page of the "打印记录" window takes on a large journal: adds `jobs` jobs of 10 labels
// (default 10,000: 100,000 labels, statuses spread over them) to the sandbox's journal, then
// reads the first page (200 rows) for each of the window's filters. Prints p50/p99 in ms;
// asserts nothing. Needs the sandbox (its TESSMARK_* settings); the rows stay.
//   journal_search_bench [jobs=10000]
#include "allocator.h"
#include "journal_search.h"
#include "percentile.h"
#include "settings.h"
#include "smart_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessmark;

namespace {

void exec(TMySQL56ConnEx& db, const QString& sql) {
    auto q = db.NewQuery();
    q->setText(sql);
    q->exec();
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    TSmartDB db(settings::load());
    {
        auto q = db.NewQuery();
        q->setText(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                                  "SCHEMA_NAME = 'tessmark_sandbox'"));
        q->open();
        if (!q->next() || q->value(0).toInt() == 0) {
            std::fprintf(stderr, "journal_search_bench: not a sandbox (scripts/sandbox-db); "
                                 "refused\n");
            return 2;
        }
    }
    // The rows are made by the sandbox's administrator (the file-server account): the program's
    // account reads no sequence tables. The pages are read as the program reads them.
    const AppSettings s = settings::load();
    TMySQL56ConnEx admin(
        {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.fsUser, s.fsPassword});
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const qint32 templateId = 900000000 + int(QUuid::createUuid().data1 % 90000000);
    QElapsedTimer fill;
    fill.start();
    // Jobs a minute apart over the last days, ten labels each; the sequence engine makes rows.
    exec(admin,
         QStringLiteral("INSERT INTO print_job (pj_time, pj_station, pj_os_user, pj_db_user, "
                        "pj_source, pj_template_id, pj_template_name, pj_template_md5, "
                        "pj_batch, pj_profile) SELECT UTC_TIMESTAMP(3) - INTERVAL seq MINUTE, "
                        "'bench', 'bench', 'bench', 'command', IF(seq % 10 = 0, %1, %1 + 1), "
                        "'bench', REPEAT('0', 32), CONCAT('%2-', seq % 500, '@Z'), 'line' "
                        "FROM seq_1_to_%3")
             .arg(templateId)
             .arg(tag)
             .arg(jobs));
    exec(admin, QStringLiteral("INSERT INTO print_label (pl_job, pl_index, pl_values, pl_carton) "
                               "SELECT j.pj_id, s.seq, '{}', CONCAT('%1-', LPAD(j.pj_id * 10 + "
                               "s.seq, 9, '0')) FROM print_job j JOIN seq_0_to_9 s WHERE "
                               "j.pj_template_id IN (%2, %2 + 1)")
                    .arg(tag)
                    .arg(templateId));
    // Most confirmed, some failed or void, a few never recorded.
    exec(admin, QStringLiteral("INSERT INTO print_label_status (ps_job, ps_label, ps_status, "
                               "ps_time) SELECT l.pl_job, l.pl_index, ELT(1 + (l.pl_job + "
                               "l.pl_index) % 20 % 4, 'confirmed', 'confirmed', 'failed', 'void'), "
                               "UTC_TIMESTAMP(3) FROM print_label l JOIN print_job j ON j.pj_id = "
                               "l.pl_job WHERE j.pj_template_id IN (%1, %1 + 1) AND (l.pl_job + "
                               "l.pl_index) % 50 <> 0")
                    .arg(templateId));
    std::printf("journal: %d jobs, %d labels added in %.1f s\n", jobs, jobs * 10,
                double(fill.elapsed()) / 1000);

    const QDate today = QDate::currentDate();
    struct Case {
        const char* name;
        std::function<void(JournalFilter&)> set;
    };
    const Case cases[] = {
        {"no filter (newest 200)", [](JournalFilter&) {}},
        {"one day", [&](JournalFilter& f) { f.from = f.to = today.addDays(-2); }},
        {"batch item", [&](JournalFilter& f) { f.batch = tag + QStringLiteral("-7@Z"); }},
        {"batch item start", [&](JournalFilter& f) { f.batch = tag + QStringLiteral("-7"); }},
        {"carton",
         [&](JournalFilter& f) {
             f.carton = tag + QStringLiteral("-0000") + QString::number(jobs / 2);
         }},
        {"template (one job in ten)", [&](JournalFilter& f) { f.templateId = templateId; }},
        {"status failed", [](JournalFilter& f) { f.status = StatusFilter::Failed; }},
        {"status unknown (one in fifty)",
         [](JournalFilter& f) { f.status = StatusFilter::Unknown; }},
        {"template + status void",
         [&](JournalFilter& f) {
             f.templateId = templateId;
             f.status = StatusFilter::Void;
         }},
        {"a carton that is not there",
         [](JournalFilter& f) { f.carton = QStringLiteral("无此箱号"); }},
    };
    for (const Case& c : cases) {
        JournalFilter f;
        c.set(f);
        std::vector<double> ms;
        size_t rows = 0;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer t;
            t.start();
            rows = searchJournal(db, f, 0, 200).rows.size();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("%-34s %4zu rows  p50 %8.2f ms  p99 %8.2f ms\n", c.name, rows,
                    percentile(ms, 0.5), percentile(ms, 0.99));
    }
    return 0;
}
