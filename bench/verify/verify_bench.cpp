// What reading every barcode back (tessmark-print --verify) costs: N labels of the base
// template, each with its own carton number, rendered into a PDF and into PNG files at 203 and
// 300 dpi, alone and with the read-back check, and into ZPL for a label printer with its
// profile's read-back off and on (the default). Then the same with a QR code and a Data Matrix
// added to the label.
//
//   verify_bench [--labels 300] [--rounds 3] [--outputs pdf,png,zpl]
//
// Alone and checked runs alternate, and each figure is the best of its rounds, so a busy
// machine moves both alike.
#include "allocator.h"
#include "core/layout.h"
#include "core/raster.h"
#include "core/render.h"
#include "core/template_format.h"
#include "pack_label.h"
#include "printers/profile_printer.h"
#include "verify/barcode_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace tessreport;

namespace {

Template withMatrixCodes(Template t) {
    // A taller label with the two codes under the base template's barcode.
    t.label.height = 95;
    for (auto [name, symbology, x] : {std::tuple{"二维码", Symbology::QrCode, 4.0},
                                      std::tuple{"数据矩阵", Symbology::DataMatrix, 30.0}}) {
        ReportObject o;
        o.name = QString::fromUtf8(name);
        o.x = x;
        o.y = 70;
        o.width = 22;
        o.height = 22;
        BarcodeData b;
        b.symbology = symbology;
        b.data = QStringLiteral("[#{完整批号}#] [#{箱号}#]");
        o.data = b;
        t.objects.push_back(o);
    }
    return t;
}

Values valuesFor(int i) {
    return {{QStringLiteral("批号主体"), QStringLiteral("K2309")},
            {QStringLiteral("批号扩展码"), QStringLiteral("A1")},
            {QStringLiteral("完整批号"), QStringLiteral("K2309-A1")},
            {QStringLiteral("捻向"), QStringLiteral("Z")},
            {QStringLiteral("箱号"), QStringLiteral("K2309A1-%1").arg(i, 6, 10, QChar(u'0'))},
            {QStringLiteral("筒数"), QString::number(12 + i % 24)},
            {QStringLiteral("净重"), QStringLiteral("23.%1").arg(i % 1000, 3, 10, QChar(u'0'))},
            {QStringLiteral("毛重"), QStringLiteral("25.1")},
            {QStringLiteral("生产日期"), QStringLiteral("2023-09-04")}};
}

// Seconds for n labels; with a reader, every label's barcodes are read back.
double run(const Template& t, int n, double dpi, bool png, verify::BarcodeReader* reader,
           const QString& dir) {
    QElapsedTimer timer;
    timer.start();
    const Layout layout(t, LayoutOptions{dpi});
    std::unique_ptr<PdfOutput> pdf;
    if (!png)
        pdf = std::make_unique<PdfOutput>(dir + QStringLiteral("/labels.pdf"));
    for (int i = 1; i <= n; ++i) {
        const Values values = valuesFor(i);
        const Page page = layout.page(values);
        const QString file = dir + QStringLiteral("/label.png");
        // A 1-bit PNG's raster is read back as it is, as tessmark-print does.
        MonoRaster raster;
        if (png && reader && pageTone(page) == Tone::Mono)
            raster = rasterizeMono(page, dpi);
        if (reader) {
            const auto expected = verify::expectedBarcodes(t, values);
            if (const auto bad = raster.isNull() ? reader->check(page, dpi, expected)
                                                 : reader->check(raster, expected)) {
                std::fprintf(stderr, "verify_bench: label %d: %s\n", i,
                             qUtf8Printable(bad->message()));
                std::exit(1);
            }
        }
        const bool ok = !png              ? pdf->addPage(page)
                        : raster.isNull() ? savePng(page, dpi, file)
                                          : savePng(raster.image(), file);
        if (!ok) {
            std::fprintf(stderr, "verify_bench: cannot write label %d\n", i);
            std::exit(1);
        }
    }
    if (pdf && !pdf->finish()) {
        std::fprintf(stderr, "verify_bench: cannot finish the PDF\n");
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// Seconds for n labels as ZPL jobs through a profile, its barcodes read back from the dots or
// not.
double runZpl(const Template& t, int n, int dpi, bool readBack) {
    QElapsedTimer timer;
    timer.start();
    printers::PrinterProfile p;
    p.dpi = dpi;
    p.readBack = readBack;
    const printers::ProfilePrinter printer(t, p);
    qsizetype bytes = 0;
    for (int i = 1; i <= n; ++i) {
        try {
            bytes += printer.rawLabel(valuesFor(i)).size();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "verify_bench: label %d: %s\n", i, e.what());
            std::exit(1);
        }
    }
    return bytes > 0 ? timer.nsecsElapsed() / 1e9 : 0;
}

int option(const QStringList& args, const char* name, int fallback) {
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() && args[at + 1].toInt() > 0 ? args[at + 1].toInt()
                                                                       : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tessmark::tuneAllocator();
    QGuiApplication app(argc, argv);
    const int n = option(app.arguments(), "--labels", 300);
    const int rounds = option(app.arguments(), "--rounds", 3);
    const qsizetype at = app.arguments().indexOf(QStringLiteral("--outputs"));
    const QString outputs = at >= 0 && at + 1 < app.arguments().size()
                                ? app.arguments()[at + 1]
                                : QStringLiteral("pdf,png,zpl");
    QTemporaryDir dir;
    const Template base = bench::loadPackLabel("verify_bench");
    const Template matrix = withMatrixCodes(base);

    std::printf("%d labels per run, best of %d rounds\n", n, rounds);
    std::printf("%-28s %6s %12s %12s %12s %8s\n", "label", "dpi", "output", "alone ms/lbl",
                "verify ms/lbl", "ratio");
    for (const auto& [name, templ] :
         {std::pair{"base (Code 128)", &base}, std::pair{"base + QR + Data Matrix", &matrix}})
        for (const double dpi : {203.0, 300.0})
            for (const bool png : {false, true}) {
                if (!outputs.contains(png ? u"png" : u"pdf"))
                    continue;
                verify::BarcodeReader reader;
                double alone = 1e9, checked = 1e9;
                for (int r = 0; r < rounds; ++r) {
                    alone = std::min(alone, run(*templ, n, dpi, png, nullptr, dir.path()));
                    checked = std::min(checked, run(*templ, n, dpi, png, &reader, dir.path()));
                }
                std::printf("%-28s %6.0f %12s %12.2f %12.2f %7.2fx\n", name, dpi,
                            png ? "PNG" : "PDF", alone * 1000 / n, checked * 1000 / n,
                            checked / alone);
                std::fflush(stdout);
            }
    // A label printer: "alone" is the profile with read_back=false.
    if (outputs.contains(u"zpl"))
        for (const auto& [name, templ] :
             {std::pair{"base (Code 128)", &base}, std::pair{"base + QR + Data Matrix", &matrix}})
            for (const int dpi : {203, 300}) {
                double alone = 1e9, checked = 1e9;
                for (int r = 0; r < rounds; ++r) {
                    alone = std::min(alone, runZpl(*templ, n, dpi, false));
                    checked = std::min(checked, runZpl(*templ, n, dpi, true));
                }
                std::printf("%-28s %6d %12s %12.2f %12.2f %7.2fx\n", name, dpi, "ZPL",
                            alone * 1000 / n, checked * 1000 / n, checked / alone);
                std::fflush(stdout);
            }
    return 0;
}
