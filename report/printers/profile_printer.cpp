#include "profile_printer.h"

#include "core/render.h"
#include "native_language.h"

#include <QPrinter>

namespace tessreport::printers {

std::optional<Dots> pageDots(const Page& page, int dpi, QString* error) {
    // FIXME(raster): replaced by the shared 1-bit raster when it lands.
    const QImage img = renderImage(page, dpi, error);
    if (img.isNull())
        return std::nullopt;
    Dots d = Dots::blank(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 128)
                d.setBlack(x, y);
    }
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
    , lay(std::move(templ), LayoutOptions{p.isRaw() || sysDpi <= 0 ? double(p.dpi) : sysDpi}) {}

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
