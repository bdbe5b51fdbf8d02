// How much the template history grows and what it costs a save: N saves of the base template
// through the template store, each moving one object (the text written as the designer writes
// it), then the history's bytes per version as
// stored (logical) and as the server holds them (InnoDB pages after ANALYZE TABLE); and the time
// of the same UPDATE on print_template (history trigger) against a scratch copy of the table
// without one, side by side in one run. Needs the sandbox database with the history upgrade
// (scripts/sandbox-db start) and the TESSMARK_* settings. Prints its figures; asserts nothing.
//   bench_history [versions=500]
#include "allocator.h"
#include "core/template_format.h"
#include "sandbox_only.h"
#include "smart_db.h"
#include "template_history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace tessmark;

namespace {

qint64 scalar(TMySQL56ConnEx& db, const QString& sql) {
    auto q = db.NewQuery();
    q->setText(sql);
    q->open();
    return q->next() ? q->value(0).toLongLong() : -1;
}

// Bytes the server holds for a table (InnoDB pages of data and indexes).
qint64 tableBytes(TMySQL56ConnEx& db, const QString& table) {
    db.NewQuery()->raw().exec(QStringLiteral("ANALYZE TABLE %1").arg(table));
    return scalar(db, QStringLiteral("SELECT DATA_LENGTH + INDEX_LENGTH FROM "
                                     "information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
                                     "AND TABLE_NAME='%1'")
                          .arg(table));
}

void exec(TMySQL56ConnEx& db, const QString& sql) {
    auto q = db.NewQuery();
    q->setText(sql);
    q->exec();
}

// The layout with the barcode moved to y, written as the designer window stores it.
QByteArray moved(const QByteArray& base, double y) {
    tessreport::Template t;
    tessreport::format::readUtf8(base, t);
    t.objects.back().y = y;
    return tessreport::format::writeUtf8(t, tessreport::format::Style::Indented);
}

// Mean milliseconds of one UPDATE of pt_content in each table, the statements taking turns so
// both see the same machine.
std::pair<double, double> updateMs(TMySQL56ConnEx& db, const QString& a, const QString& b,
                                   qint32 id, const QByteArray& base, int n) {
    qint64 ns[2] = {0, 0};
    const QString tables[2] = {a, b};
    auto q = db.NewQuery();
    QElapsedTimer t;
    for (int i = 0; i < 2 * n; ++i) {
        q->setText(
            QStringLiteral("UPDATE %1 SET pt_content=:c WHERE pt_id=:id").arg(tables[i % 2]));
        q->bind(QStringLiteral("c"), moved(base, 45 + (i / 2 % 1000) / 100.0));
        q->bind(QStringLiteral("id"), id);
        t.start();
        q->exec();
        ns[i % 2] += t.nsecsElapsed();
    }
    return {double(ns[0]) / 1e6 / n, double(ns[1]) / 1e6 / n};
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QCoreApplication app(argc, argv);
    const int versions = argc > 1 ? std::atoi(argv[1]) : 500;
    QFile file(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no base template\n");
        return 1;
    }
    const QByteArray base = file.readAll();
    try {
        EnsureClientLibrary();
        sandbox::requireSandbox("bench_history");
        TSmartDB db;
        // Scratch tables and removing its own versions from the history need rights the
        // program's account does not have: the sandbox's administrator does that part.
        const AppSettings s = settings::load();
        TMySQL56ConnEx admin(
            {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.fsUser, s.fsPassword});
        const QString name =
            QStringLiteral("bench-history-%1").arg(QCoreApplication::applicationPid());
        const qint32 id =
            db.AddTemplate(QStringLiteral("bench"), name, base, QStringLiteral(""), false, false);

        PrintTemplate loaded = *db.GetTemplate(id);
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= versions; ++i) {
            PrintTemplate edited = loaded;
            edited.pt_content = moved(base, 45 + i / 100.0);
            db.UpdateTemplateIfUnchanged(loaded, edited);
            loaded = edited;
            loaded.pt_type = QStringLiteral("tessreport");
            loaded.pt_ext = QStringLiteral("json");
        }
        const double saveMs = double(t.nsecsElapsed()) / 1e6 / versions;
        const qint64 rows = scalar(
            db,
            QStringLiteral("SELECT COUNT(*) FROM print_template_history WHERE pt_id=%1").arg(id));
        const qint64 logical = scalar(
            db, QStringLiteral("SELECT SUM(LENGTH(pt_content) + LENGTH(pt_group) + LENGTH(pt_name) "
                               "+ LENGTH(apply_to) + LENGTH(pth_who) + LENGTH(pth_db_user) + 60) "
                               "FROM print_template_history WHERE pt_id=%1")
                    .arg(id));

        // What the server holds for these versions: copied into an empty table of the same
        // kind, so free space left by earlier rows does not count.
        exec(admin, QStringLiteral("DROP TABLE IF EXISTS print_template_history_bench"));
        exec(admin, QStringLiteral("CREATE TABLE print_template_history_bench LIKE "
                                   "print_template_history"));
        const qint64 empty = tableBytes(admin, QStringLiteral("print_template_history_bench"));
        exec(admin, QStringLiteral("INSERT INTO print_template_history_bench SELECT * FROM "
                                   "print_template_history WHERE pt_id=%1")
                        .arg(id));
        const qint64 held =
            tableBytes(admin, QStringLiteral("print_template_history_bench")) - empty;
        exec(admin, QStringLiteral("DROP TABLE print_template_history_bench"));

        // The trigger's share of a save: the same statement with and without it.
        exec(admin, QStringLiteral("DROP TABLE IF EXISTS print_template_bench"));
        exec(admin, QStringLiteral("CREATE TABLE print_template_bench LIKE print_template"));
        exec(admin, QStringLiteral("INSERT INTO print_template_bench SELECT * FROM print_template "
                                   "WHERE pt_id=%1")
                        .arg(id));
        const int n = 300;
        const auto [withTrigger, without] =
            updateMs(admin, QStringLiteral("print_template"),
                     QStringLiteral("print_template_bench"), id, base, n);
        exec(admin, QStringLiteral("DROP TABLE print_template_bench"));

        db.DeleteTemplate(id);
        // Only its own template's versions.
        exec(admin, QStringLiteral("DELETE FROM print_template_history WHERE pt_id=%1").arg(id));

        const double perVersion = double(held) / double(rows);
        std::printf("base template: %lld bytes of layout\n", static_cast<long long>(base.size()));
        std::printf("versions kept: %lld (one per save)\n", static_cast<long long>(rows));
        std::printf("history per version: %.0f bytes of values, %.0f bytes on the server "
                    "(InnoDB pages after ANALYZE TABLE)\n",
                    double(logical) / double(rows), perVersion);
        std::printf("a save through the store (UpdateTemplateIfUnchanged): %.2f ms\n", saveMs);
        std::printf("UPDATE of the layout, %d times each, taking turns: %.2f ms with the history "
                    "trigger, %.2f ms on a copy of the table without it\n",
                    n, withTrigger, without);
        std::printf("projection: 200 templates saved 50 times a year for 10 years = %.0f MiB\n",
                    perVersion * 200 * 50 * 10 / 1048576.0);
    } catch (const DbError& e) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
