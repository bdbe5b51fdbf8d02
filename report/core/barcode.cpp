#include "barcode.h"

#include "values.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <memory>
#include <zint.h>

namespace tessreport {
namespace {

int zintSymbology(Symbology s) {
    switch (s) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::Ean13:
        return BARCODE_EANX;
    case Symbology::QrCode:
        return BARCODE_QRCODE;
    case Symbology::DataMatrix:
        return BARCODE_DATAMATRIX;
    case Symbology::Code39:
        return BARCODE_CODE39;
    }
    return BARCODE_CODE128;
}

bool isMatrix(Symbology s) {
    return s == Symbology::QrCode || s == Symbology::DataMatrix;
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// zint's vector output uses two units per module at scale 1.
constexpr double kUnitsPerModule = 2.0;

} // namespace

BarcodeShape layoutBarcode(const BarcodeData& b, const QString& data, QSizeF box,
                           double dotsPerMm) {
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    sym->symbology = zintSymbology(b.symbology);
    sym->output_options |= BARCODE_QUIET_ZONES;
    sym->show_hrt = b.showText && !isMatrix(b.symbology) ? 1 : 0;
    if (b.symbology == Symbology::QrCode || b.symbology == Symbology::DataMatrix)
        sym->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
        static_cast<int>(bytes.size()), 0);
    if (rc >= ZINT_ERROR)
        throw ValueError(QStringLiteral("barcode \"%1\": %2")
                             .arg(data, QString::fromLatin1(sym->errtxt))
                             .toStdString());
    const zint_vector* v = sym->vector;

    // Module width: the widest whole number of output dots that lets the symbol fit the box.
    const double modulesW = v->width / kUnitsPerModule;
    const double modulesH = v->height / kUnitsPerModule;
    double dots = std::floor(box.width() * dotsPerMm / modulesW + 1e-6);
    if (isMatrix(b.symbology))
        dots = std::min(dots, std::floor(box.height() * dotsPerMm / modulesH + 1e-6));
    dots = std::max(dots, 1.0);
    const double module = dots / dotsPerMm;
    const double sx = module / kUnitsPerModule;

    BarcodeShape shape;
    shape.moduleMm = module;
    // Centre the symbol on whole dots, so every bar edge stays on the dot grid.
    const double width = modulesW * module;
    const double x0 = std::round((box.width() - width) / 2 * dotsPerMm) / dotsPerMm;
    double sy = sx;
    double y0 = 0;
    double textBaseline = 0;
    if (isMatrix(b.symbology)) {
        y0 = std::round((box.height() - modulesH * module) / 2 * dotsPerMm) / dotsPerMm;
        shape.size = QSizeF(width, modulesH * module);
    } else {
        // Linear: bars fill the height left above the human-readable text.
        double barsBottom = 0;
        for (auto r = v->rectangles; r; r = r->next)
            barsBottom = std::max(barsBottom, double(r->y + r->height));
        double textH = 0;
        if (sym->show_hrt) {
            QFont f(b.fontFamily);
            f.setPixelSize(100);
            const QFontMetricsF fm(f);
            const double pxToMm = b.fontSize * 25.4 / 72 / 100;
            textH = (fm.ascent() + fm.descent()) * pxToMm + 0.3;
            textBaseline = box.height() - fm.descent() * pxToMm;
        }
        sy = barsBottom > 0 ? std::max(0.0, box.height() - textH) / barsBottom : sx;
        shape.size = QSizeF(width, box.height());
    }
    for (auto r = v->rectangles; r; r = r->next)
        shape.bars.emplace_back(x0 + r->x * sx, y0 + r->y * sy, r->width * sx, r->height * sy);
    for (auto h = v->hexagons; h; h = h->next)
        shape.hexagons.push_back({QPointF(x0 + h->x * sx, y0 + h->y * sx), h->diameter * sx});
    for (auto c = v->circles; c; c = c->next) {
        const double d = c->diameter * sx;
        shape.dots.emplace_back(x0 + c->x * sx - d / 2, y0 + c->y * sx - d / 2, d, d);
    }
    for (auto s = v->strings; s; s = s->next)
        shape.texts.push_back({QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length),
                               QPointF(x0 + s->x * sx, textBaseline), s->halign});
    return shape;
}

} // namespace tessreport
