// The designer window at a mill's size: 10,000 templates and 30,000 ERP batches (added to the
// sandbox for the run and removed afterwards). Prints what the batch query costs on the server
// (its plan, its time, and the time of the same query on scratch copies of the ERP table with
// an index or a generated column, as a suggestion for the ERP's owner; the ERP table itself is
// never altered) and what filling the list costs (designer_window_bench measures the window
// itself). Needs the sandbox (scripts/sandbox-db start) and the TESSMARK_*
// settings; run with QT_QPA_PLATFORM=offscreen or under xvfb-run. Asserts nothing.
//   batch_query_bench [batches=30000] [templates=10000]
#include "allocator.h"
#include "check_lists.h"
#include "erp_db.h"
#include "mill_rows.h"
#include "smart_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessmark;
using tessmark::bench::addRows;
using tessmark::bench::Admin;
using tessmark::bench::removeRows;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QApplication app(argc, argv);
    const int batches = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    const int templates = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const AppSettings s = settings::load();
    try {
        Admin admin(s);
        removeRows(admin); // what an interrupted run left
        addRows(admin, batches, templates);
        std::printf("sandbox: %d ERP batches and %d templates added for the run\n\n", batches,
                    templates);
        try {
            benchServer(admin, s);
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
