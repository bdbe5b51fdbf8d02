/*
 * Turns a laid-out page into a printer's 1-bit dots and raw job, or into a shifted page for a
 * system printer. pageDots and printerDots both rasterize with rasterizeMono and copy its rows
 * into Dots; printerDots first reads barcodes back from that raster, then places the dots on the
 * media. ProfilePrinter keeps the profile and a Layout at the resolution its constructor picks.
 * rawLabel runs page, expected barcodes, printerDots and nativeLabel in that order, and
 * printSystem feeds pages to a PagedOutput.
 */
#include "profile_printer.h"

#include "core/raster.h"
#include "core/render.h"
#include "native_language.h"

#include <QPrinter>

namespace tessreport::printers {

namespace {

Dots dotsOf(const MonoRaster& raster) {
    Dots d;
    d.width = raster.width();
    d.height = raster.height();
    d.stride = raster.bytesPerRow();
    // bits holds height rows of stride bytes, with row y starting at offset y * stride.
    d.bits.resize(d.stride * d.height);
    for (int y = 0; y < d.height; ++y)
        std::copy_n(raster.row(y), d.stride, d.bits.data() + y * d.stride);
    return d;
}

} // namespace

std::optional<Dots> pageDots(const Page& page, int dpi, QString* error) {
    const MonoRaster raster = rasterizeMono(page, dpi, error);
    if (raster.isNull())
        return std::nullopt;
    return dotsOf(raster);
}

std::optional<Dots> printerDots(const Page& page, const PrinterProfile& p,
                                const std::vector<verify::ExpectedBarcode>* expected,
                                QString* error) {
    const MonoRaster raster = rasterizeMono(page, p.dpi, error);
    if (raster.isNull())
        return std::nullopt;
    // A null pointer and an empty list both skip the read-back; rawLabel passes an empty list when
    // the profile turns it off.
    if (expected && !expected->empty()) {
        // The decoders are made once a thread: the service and a batch reuse them label after
        // label.
        thread_local verify::BarcodeReader reader;
        if (const auto misread = reader.check(raster, *expected)) {
            *error = misread->message();
            return std::nullopt;
        }
    }
    // Placing moves whole dots and adds blank ones: what was read is what prints.
    return placeOnMedia(dotsOf(raster), p, error);
}

Page shiftedPage(const Page& page, int dx, int dy, double dpi) {
    if (dx == 0 && dy == 0)
        return page;
    Page out = page;
    // Whole dots become millimetres: dx = 8 at 203 dpi moves by 8 * 25.4 / 203 ≈ 1.001 mm.
    // Multiplying on the right applies the move after each drawing's own transform.
    const QTransform move = QTransform::fromTranslate(dx * 25.4 / dpi, dy * 25.4 / dpi);
    for (auto& d : out.drawings) {
        // Copying the page copies only the drawing pointers, so each drawing is copied before its
        // transform changes, and the caller's page stays where it was.
        auto moved = std::make_shared<Drawing>(*d);
        moved->toLabel = moved->toLabel * move;
        d = std::move(moved);
    }
    return out;
}

// p is declared before lay, so p already holds the profile when the layout's options read it. A
// raw profile lays out at the profile's dpi even when sysDpi is 600.
ProfilePrinter::ProfilePrinter(Template templ, PrinterProfile profile, double sysDpi)
    : p(std::move(profile))
    , systemDpi(sysDpi)
    , lay(std::move(templ), LayoutOptions{p.isRaw() || sysDpi <= 0 ? double(p.dpi) : sysDpi,
                                          p.isRaw() ? OneBit::All : OneBit::None}) {}

double ProfilePrinter::dpi() const {
    return lay.options().dpi;
}

QByteArray ProfilePrinter::rawLabel(const Values& values, int copies,
                                    QStringList* missingFields) const {
    const Page page = lay.page(values);
    if (missingFields)
        *missingFields = page.missingFields;
    QString error;
    const auto expected = p.readBack ? verify::expectedBarcodes(lay.templ(), values)
                                     : std::vector<verify::ExpectedBarcode>{};
    const std::optional<Dots> placed = printerDots(page, p, &expected, &error);
    if (!placed)
        throw LabelError(error.toStdString());
    return nativeLabel(*placed, p, copies);
}

Page ProfilePrinter::systemPage(const Values& values) const {
    const double d = dpi();
    // The offset is rounded to whole dots: 1.5 mm at 300 dpi is 17.7, so 18 dots, which
    // shiftedPage turns back into 1.524 mm.
    return shiftedPage(lay.page(values), int(std::lround(p.offsetXMm * d / 25.4)),
                       int(std::lround(p.offsetYMm * d / 25.4)), d);
}

bool printSystem(QPrinter& printer, const std::vector<Page>& pages, QString* error) {
    printer.setFullPage(true);
    PagedOutput out(&printer);
    for (const Page& page : pages)
        if (!out.addPage(page, error)) {
            // The first page that fails abandons the job before false is returned.
            printer.abort();
            return false;
        }
    return out.finish(error);
}

} // namespace tessreport::printers
