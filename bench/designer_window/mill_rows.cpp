/*
 * Seeds and removes the benchmark's rows through an Admin connection that uses the settings' host
 * with the file-server port and credentials on the newcrm database. addRows has the server
 * generate all rows with recursive CTEs and tags each batch with a `$.bench` JSON key and each
 * template name with the marker. removeRows deletes by those same tags, so it also clears rows
 * left by an earlier interrupted run.
 */
#include "mill_rows.h"

#include <QSqlRecord>

namespace tessmark::bench {

namespace {

// addRows and removeRows must use the same value: batches are deleted by an exact match on it,
// templates by their names.
constexpr char kMarker[] = "bench-batch-query"; // in every row the bench adds

} // namespace

Admin::Admin(const AppSettings& s)
    : conn_({s.dbHost, s.fsPort, QStringLiteral("newcrm"), s.fsUser, s.fsPassword}) {}

void Admin::exec(const QString& sql) {
    conn_.ExecuteDirect(sql);
}

std::vector<QStringList> Admin::rows(const QString& sql) {
    auto q = conn_.NewQuery();
    q->setText(sql);
    q->open();
    // The column count is read once from the result's record, so every row is the same width; a
    // query with no rows returns an empty vector.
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

void addRows(Admin& admin, int batches, int templates) {
    // Raises the session's cap on recursive CTE iterations so that both `seq` CTEs below can count
    // up to `batches` and `templates`. Worked batch, n = 7: batch_num is '2', 3+1, 'B', '000007',
    // '-', ELT(4) = "24B000007-21S"; parameters are '{}' plus the bench key; is_use is 1 (7 % 17 ≠
    // 0) and type is 1 (7 % 13 ≠ 0).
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
    // The group suffix n % 50 gives 50 groups (n = 51 falls in group 1), and is_visible alternates
    // with n % 2.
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
    // IF EXISTS keeps this from failing when the scratch database is absent.
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS tessmark_bench_scratch"));
}

} // namespace tessmark::bench
