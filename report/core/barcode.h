// Barcodes through zint's vector output, laid out in millimetres with the module width snapped
// to whole dots of the output resolution.
#pragma once

#include "gs1.h"
#include "model.h"
#include "problems.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace tessreport {

struct BarcodeText {
    QString text;
    QPointF anchor; // baseline point, mm
    int halign = 0; // 0 centre, 1 left, 2 right
};

struct BarcodeHexagon {
    QPointF center; // mm
    double diameter = 0;
};

// The symbol in the object's own coordinates (mm, origin at the box's top-left). Quiet zones
// are part of the symbol's width; nothing of them is drawn.
struct BarcodeShape {
    std::vector<QRectF> bars;
    std::vector<BarcodeHexagon> hexagons;
    std::vector<QRectF> dots; // circles, as bounding boxes
    std::vector<BarcodeText> texts;
    double moduleMm = 0;
    QSizeF size; // whole symbol, mm
};

bool isMatrix(Symbology s);
// The GS1 symbol a GS1 symbology makes; none for the others.
std::optional<Gs1Symbol> gs1Symbol(Symbology s);

// Why `data` cannot be held exactly by the symbology, judged on the characters alone (an
// empty string when it can). Checks what the encoder would otherwise change silently:
// characters outside the symbology's set, an EAN-13 that is not 12 or 13 digits (only for
// the `whole` data, not for a literal part of it). A character is named with its position in
// the whole data: `before` is the number of characters ahead of a part.
QString barcodeCharsetProblem(Symbology s, QStringView data, bool whole = true,
                              qsizetype before = 0);

// Encodes `data` as `b.symbology` into a box of `box` mm, modules on whole dots of the output.
// Refused, with the reason, when the symbology cannot hold the data exactly, when the modules
// would be narrower than the printable minimum at this resolution (limits.h), or when the
// symbol does not fit the box.
std::variant<BarcodeShape, Refusal> layoutBarcode(const BarcodeData& b, const QString& data,
                                                  QSizeF box, double dotsPerMm);

} // namespace tessreport
