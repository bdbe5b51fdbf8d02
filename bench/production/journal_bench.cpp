// What production printing adds to each label, against the sandbox database: choosing the
// template for a batch item, taking a counter number and recording the job and its outcome in
// the print journal, for one-label jobs (the service's case) and for jobs of 100 labels (a rows
// file); beside it, the time the base template takes to become a ZPL label at 203 dpi with its
// barcode read back (the service's own work per label). Prints p50/p99 in ms; asserts nothing.
// Needs the sandbox (its TESSMARK_* settings); the journal rows and counter it adds stay (the
// program's account may not remove them), the template is removed.
//   journal_bench [jobs=300]
#include "allocator.h"
#include "core/template_format.h"
#include "counters.h"
#include "percentile.h"
#include "print_job.h"
#include "printers/profile_printer.h"
#include "settings.h"
#include "smart_db.h"
#include "template_resolver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QUuid>
#include <algorithm>
#include <cstdio>

using namespace tessmark;

namespace {

void show(const char* what, const std::vector<double>& ms, double perLabel = 1) {
    std::printf("%-44s p50 %7.3f ms  p99 %7.3f ms\n", what, percentile(ms, 0.5) / perLabel,
                percentile(ms, 0.99) / perLabel);
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    QFile base(QStringLiteral(PACK_LABEL_PATH));
    if (!base.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = base.readAll();

    TSmartDB db(settings::load());
    {
        // Only a throw-away server takes the rows this leaves.
        auto q = db.NewQuery();
        q->setText(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                                  "SCHEMA_NAME = 'tessmark_sandbox'"));
        q->open();
        if (!q->next() || q->value(0).toInt() == 0) {
            std::fprintf(stderr, "journal_bench: not a sandbox (scripts/sandbox-db); refused\n");
            return 2;
        }
    }
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const BatchItem item{QStringLiteral("BENCH-") + tag, QStringLiteral("Z")};
    const qint32 id =
        db.AddTemplate(QStringLiteral("bench"), QStringLiteral("journal bench ") + tag, text,
                       item.text(), true, false);
    const CounterDefinition counter{QStringLiteral("bench-") + tag, QStringLiteral("C"), 8};
    const NumbersHook numbers = [&](TMySQL56ConnEx& on, qint64 n) {
        const CounterBlock b = allocateCounter(on, counter, std::nullopt, n);
        std::vector<QHash<QString, QString>> out;
        for (qint64 i = 0; i < n; ++i)
            out.push_back({{QStringLiteral("箱号"), b.text(i)}});
        return out;
    };
    JobRecord header;
    header.templateId = id;
    header.templateName = QStringLiteral("journal bench");
    header.templateMd5 = templateMd5(text);
    header.profile = QStringLiteral("line-3");
    header.batch = item.text();
    tessreport::Values values{{QStringLiteral("净重"), QStringLiteral("23.525")},
                              {QStringLiteral("完整批号"), item.batch},
                              {QStringLiteral("捻向"), item.twist}};

    std::vector<double> resolve, begin, outcome, whole, batch;
    QElapsedTimer t;
    for (int i = 0; i < jobs; ++i) {
        t.start();
        const Resolution r = resolveTemplate(db, item, std::nullopt);
        const double a = t.nsecsElapsed() / 1e6;
        if (!r.choice) {
            std::fprintf(stderr, "journal_bench: %s\n", qUtf8Printable(r.refusal->text.english));
            return 1;
        }
        PrintJob job = PrintJob::begin(db, header, {{values, 1, std::nullopt}}, numbers);
        const double b = t.nsecsElapsed() / 1e6;
        job.sent(1);
        const double c = t.nsecsElapsed() / 1e6;
        resolve.push_back(a);
        begin.push_back(b - a);
        outcome.push_back(c - b);
        whole.push_back(c);
    }
    std::vector<double> plain;
    for (int i = 0; i < jobs; ++i) {
        t.start();
        PrintJob::begin(db, header, {{values, 1, std::nullopt}});
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    constexpr int kBatch = 100;
    for (int i = 0; i < std::max(3, jobs / 30); ++i) {
        t.start();
        PrintJob job = PrintJob::begin(
            db, header, std::vector<PlannedLabel>(kBatch, {values, 1, std::nullopt}), numbers);
        job.sent(kBatch);
        batch.push_back(t.nsecsElapsed() / 1e6);
    }

    // The label itself, as the service makes it for a ZPL profile at 203 dpi.
    tessreport::Template templ;
    QString error;
    if (!tessreport::format::readUtf8(text, templ, &error))
        return 1;
    tessreport::printers::PrinterProfile profile;
    profile.name = QStringLiteral("line-3");
    profile.dpi = 203;
    const tessreport::printers::ProfilePrinter printer(templ, profile);
    std::vector<double> render;
    for (int i = 0; i < std::min(jobs, 200); ++i) {
        tessreport::Values v = values;
        v.insert(QStringLiteral("箱号"), formatCounter(counter, i + 1));
        t.start();
        printer.rawLabel(v);
        render.push_back(t.nsecsElapsed() / 1e6);
    }
    db.DeleteTemplate(id);

    std::printf("%d one-label jobs, %zu jobs of %d labels\n", jobs, batch.size(), kBatch);
    show("resolve the batch item's template", resolve);
    show("record job + take counter number + label", begin);
    show("  of which without the counter", plain);
    show("record the label's outcome (sent)", outcome);
    show("one-label job: all of production's part", whole);
    show("100-label job: production's part per label", batch, kBatch);
    show("the label itself (ZPL 203 dpi, read back)", render);
    return 0;
}
