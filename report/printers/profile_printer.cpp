#include "profile_printer.h"

#include "core/raster.h"
#include "core/render.h"
#include "native_language.h"

#include <QPrinter>

namespace tessreport::printers {

std::optional<Dots> pageDots(const Page& page, int dpi, QString* error) {
    const MonoRaster raster = rasterizeMono(page, dpi, error);
    if (raster.isNull())
        return std::nullopt;
    Dots d;
    d.width = raster.width();
    d.height = raster.height();
    d.stride = raster.bytesPerRow();
    d.bits.resize(d.stride * d.height);
    for (int y = 0; y < d.height; ++y)
        std::copy_n(raster.row(y), d.stride, d.bits.data() + y * d.stride);
    return d;
}

Page shiftedPage(const Page& page, int dx, int dy, double dpi) {
    if (dx == 0 && dy == 0)
        return page;
    Page out = page;
    const QTransform move = QTransform::fromTranslate(dx * 25.4 / dpi, dy * 25.4 / dpi);
    for (auto& d : out.drawings) {
        auto moved = std::make_shared<Drawing>(*d);
        moved->toLabel = moved->toLabel * move;
        d = std::move(moved);
    }
    return out;
}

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
    const std::optional<Dots> dots = pageDots(page, p.dpi, &error);
    if (!dots)
        throw LabelError(error.toStdString());
    const std::optional<Dots> placed = placeOnMedia(*dots, p, &error);
    if (!placed)
        throw LabelError(error.toStdString());
    return nativeLabel(*placed, p, copies);
}

Page ProfilePrinter::systemPage(const Values& values) const {
    const double d = dpi();
    return shiftedPage(lay.page(values), int(std::lround(p.offsetXMm * d / 25.4)),
                       int(std::lround(p.offsetYMm * d / 25.4)), d);
}

bool printSystem(QPrinter& printer, const std::vector<Page>& pages, QString* error) {
    printer.setFullPage(true);
    PagedOutput out(&printer);
    for (const Page& page : pages)
        if (!out.addPage(page, error)) {
            printer.abort();
            return false;
        }
    return out.finish(error);
}

} // namespace tessreport::printers
