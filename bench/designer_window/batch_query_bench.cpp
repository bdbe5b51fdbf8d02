// The designer window at a mill's size: 10,000 templates and 30,000 ERP batches (added to the
// sandbox for the run and removed afterwards). Prints what the batch query costs on the server
// (its plan, its time, and the time of the same query on scratch copies of the ERP table with
// an index or a generated column, as a suggestion for the ERP's owner; the ERP table itself is
// never altered), what filling the list costs, and how long the window's thread is busy at
// once while the window opens. Needs the sandbox (scripts/sandbox-db start) and the TESSMARK_*
// settings; run with QT_QPA_PLATFORM=offscreen or under xvfb-run. Asserts nothing.
//   batch_query_bench [batches=30000] [templates=10000]
#include "allocator.h"
#include "check_lists.h"
#include "erp_db.h"
#include "message_box.h"
#include "pack_label_designer.h"
#include "smart_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QSqlRecord>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessmark;

namespace {

constexpr char kMarker[] = "bench-batch-query"; // in every row the bench adds

// Runs statements as the file-server user, who may do anything on the sandbox.
class Admin {
public:
    explicit Admin(const AppSettings& s)
        : conn_({s.dbHost, s.fsPort, QStringLiteral("newcrm"), s.fsUser, s.fsPassword}) {}
    void exec(const QString& sql) { conn_.ExecuteDirect(sql); }
    std::vector<QStringList> rows(const QString& sql) {
        auto q = conn_.NewQuery();
        q->setText(sql);
        q->open();
        const int columns = q->raw().record().count();
        std::vector<QStringList> r;
        while (q->next()) {
            QStringList row;
            for (int i = 0; i < columns; ++i)
                row << q->value(i).toString();
            r.push_back(row);
        }
        return r;
    }

private:
    TMySQL56ConnEx conn_;
};

// The twist directions as the designer window's batch query computes them.
const QString kTds = QStringLiteral("IF(JSON_VALUE(T.parameters_json, '$.p302')='1', '无', "
                                    "concat(IF(JSON_VALUE(T.parameters_json, '$.p294')='1' OR "
                                    "JSON_VALUE(T.parameters_json, '$.p300')='1', 'S', ''), "
                                    "IF(JSON_VALUE(T.parameters_json, '$.p294')='2' OR "
                                    "JSON_VALUE(T.parameters_json, '$.p300')='2', 'Z', '')))");

// The batch query of the designer window, on the given table.
QString batchQuery(const QString& table, const QString& tds = kTds) {
    return QStringLiteral("SELECT T.batch_num, %1 AS tds FROM %2 T WHERE T.`is_use`=1 AND  "
                          "T.`type`=1 ORDER BY T.batch_num")
        .arg(tds, table);
}

double medianMs(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void printPlan(Admin& admin, const QString& sql) {
    for (const QStringList& r : admin.rows(QStringLiteral("EXPLAIN ") + sql))
        // id, select_type, table, type, possible_keys, key, key_len, ref, rows, Extra
        std::printf("    type=%s key=%s rows=%s extra=%s\n", qPrintable(r.value(3)),
                    qPrintable(r.value(5).isEmpty() ? QStringLiteral("-") : r.value(5)),
                    qPrintable(r.value(8)), qPrintable(r.value(9)));
}

void addRows(Admin& admin, int batches, int templates) {
    admin.exec(QStringLiteral("SET SESSION max_recursive_iterations = 1000000"));
    // The mix of the demo data: every twist case, some not in use, some of another type.
    admin.exec(QStringLiteral(
                   "INSERT INTO newcrm.ct_technology (batch_num, parameters_json, is_use, type) "
                   "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < "
                   "%1) "
                   "SELECT CONCAT('2', 3 + n % 3, CHAR(65 + n % 6), LPAD(n, 6, '0'), '-', "
                   "ELT(1 + n % 4, '40S', '32S', '60S', '21S')), "
                   "JSON_SET(CASE n % 10 WHEN 0 THEN '{\"p302\":\"1\",\"p294\":\"1\"}' "
                   "WHEN 1 THEN '{\"p294\":\"1\"}' WHEN 2 THEN '{\"p294\":\"2\"}' "
                   "WHEN 3 THEN '{\"p300\":\"1\"}' WHEN 4 THEN '{\"p300\":\"2\"}' "
                   "WHEN 5 THEN '{\"p294\":\"1\",\"p300\":\"2\"}' WHEN 6 THEN '{\"p294\":\"3\"}' "
                   "WHEN 7 THEN '{}' ELSE '{\"p294\":\"2\",\"twist_tpm\":\"820\"}' END, "
                   "'$.bench', '%2'), "
                   "IF(n % 17 = 0, 0, 1), IF(n % 13 = 0, 2, 1) FROM seq")
                   .arg(batches)
                   .arg(QLatin1String(kMarker)));
    admin.exec(
        QStringLiteral(
            "INSERT INTO smart_production.print_template (pt_group, pt_name, pt_type, pt_ext, "
            "pt_content, apply_to, is_visible, is_fixed) "
            "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1) "
            "SELECT CONCAT('%2 分组', n % 50), CONCAT('%2 模板 ', n), 'tessreport', 'json', "
            "REPEAT('x', 4000), '23A015@S,23A015@Z', n % 2, 0 FROM seq")
            .arg(templates)
            .arg(QLatin1String(kMarker)));
}

void removeRows(Admin& admin) {
    admin.exec(QStringLiteral("DELETE FROM newcrm.ct_technology WHERE "
                              "JSON_VALUE(parameters_json, '$.bench') = '%1'")
                   .arg(QLatin1String(kMarker)));
    admin.exec(QStringLiteral("DELETE FROM smart_production.print_template WHERE pt_name LIKE "
                              "'%1 模板 %'")
                   .arg(QLatin1String(kMarker)));
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS tessmark_bench_scratch"));
}

// The statement's plan, and its time as the client sees it (median of 5, rows read as text).
void measure(Admin& admin, const char* what, const QString& sql) {
    std::printf("  %s\n", what);
    printPlan(admin, sql);
    admin.rows(sql); // warm up
    std::printf("    %.1f ms\n", medianMs(5, [&] { admin.rows(sql); }));
}

void benchServer(Admin& admin, const AppSettings& s) {
    const QString erp = QStringLiteral("newcrm.ct_technology");
    std::printf("the batch query (same connection for each line)\n");
    measure(admin, "as the window asks it", batchQuery(erp));
    measure(admin, "the same rows without the JSON_VALUE calls", batchQuery(erp, "''"));
    measure(admin, "the same without ORDER BY",
            QString(batchQuery(erp)).remove(QStringLiteral(" ORDER BY T.batch_num")));

    // Suggestions for the ERP's owner, measured on scratch copies (the ERP table is not touched).
    admin.exec(QStringLiteral("CREATE DATABASE tessmark_bench_scratch"));
    admin.exec(QStringLiteral("CREATE TABLE tessmark_bench_scratch.indexed LIKE %1").arg(erp));
    admin.exec(
        QStringLiteral("INSERT INTO tessmark_bench_scratch.indexed SELECT * FROM %1").arg(erp));
    admin.exec(QStringLiteral("ALTER TABLE tessmark_bench_scratch.indexed "
                              "ADD INDEX ix_use_type_batch (is_use, type, batch_num)"));
    admin.exec(QStringLiteral("ANALYZE TABLE tessmark_bench_scratch.indexed"));
    measure(admin, "copy with an index on (is_use, type, batch_num)",
            batchQuery(QStringLiteral("tessmark_bench_scratch.indexed")));

    admin.exec(QStringLiteral("CREATE TABLE tessmark_bench_scratch.generated LIKE %1").arg(erp));
    admin.exec(
        QStringLiteral("INSERT INTO tessmark_bench_scratch.generated SELECT * FROM %1").arg(erp));
    // The twist directions computed when a row is written, not each time it is read.
    admin.exec(QStringLiteral("ALTER TABLE tessmark_bench_scratch.generated ADD COLUMN tds "
                              "VARCHAR(2) AS (%1) STORED, "
                              "ADD INDEX ix_use_type_batch_tds (is_use, type, batch_num, tds)")
                   .arg(QString(kTds).remove(QStringLiteral("T."))));
    admin.exec(QStringLiteral("ANALYZE TABLE tessmark_bench_scratch.generated"));
    measure(
        admin,
        "copy with a stored generated column tds and an index on (is_use, type, "
        "batch_num, tds)",
        batchQuery(QStringLiteral("tessmark_bench_scratch.generated"), QStringLiteral("T.tds")));

    TErpDB db(s);
    QStringList items;
    db.LoadBatchNumbers(items, true, false); // connect and warm up
    std::printf("LoadBatchNumbers as the window calls it: %.1f ms for %lld items\n",
                medianMs(5, [&] { db.LoadBatchNumbers(items, true, false); }),
                qlonglong(items.size()));
    QListWidget list;
    list.setUniformItemSizes(true);
    list.show();
    std::printf("filling the batch list on the window's thread: %.1f ms\n\n",
                medianMs(5, [&] { check_lists::fill(&list, items); }));
}

void benchWindow() {
    // Heartbeat of the window's thread: the longest time it could not answer.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    double prepared = 0;
    double listed = 0;
    qint64 longestWhileOpening = 0;
    TfmPackLabelDesigner d;
    auto* poll = new QTimer(&d);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (prepared == 0 && d.isPrepared())
            prepared = now;
        if (prepared > 0 && !d.isLoadingBatches()) {
            listed = now;
            poll->stop();
            // Let the list paint, then close.
            QTimer::singleShot(50, &d, [&] {
                longestWhileOpening = longest;
                d.reject();
            });
        }
    });
    clock.start();
    beat.start();
    poll->start();
    d.NewTemplate(0);
    std::printf("the designer window opening (new template)\n");
    std::printf("  prepared (groups, designer control, template) after %.1f ms; batch list there "
                "after %.1f ms\n",
                prepared, listed);
    std::printf("  longest time the window's thread could not answer: %.1f ms\n",
                double(longestWhileOpening) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QApplication app(argc, argv);
    const int batches = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    const int templates = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    if (qEnvironmentVariableIsEmpty("TESSMARK_REPORT_COMPONENT")) {
        const QString plugin = QCoreApplication::applicationDirPath() + "/libtessreport.so";
        if (QFileInfo::exists(plugin))
            qputenv("TESSMARK_REPORT_COMPONENT", plugin.toUtf8());
    }
    message_box::setHandler([](const message_box::Request& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return message_box::Answer::Ok;
    });
    const AppSettings s = settings::load();
    try {
        Admin admin(s);
        removeRows(admin); // what an interrupted run left
        addRows(admin, batches, templates);
        std::printf("sandbox: %d ERP batches and %d templates added for the run\n\n", batches,
                    templates);
        try {
            benchServer(admin, s);
            benchWindow();
        } catch (...) {
            removeRows(admin);
            throw;
        }
        removeRows(admin);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batch_query_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
