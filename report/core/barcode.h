// Barcodes through zint's vector output, laid out in millimetres with the module width snapped
// to whole dots of the output resolution.
#pragma once

#include "model.h"

#include <QPointF>
#include <QRectF>
#include <QString>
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

// Encodes `data` as `b.symbology` into a box of `box` mm. Throws ValueError when zint refuses
// the data (e.g. letters in an EAN-13).
BarcodeShape layoutBarcode(const BarcodeData& b, const QString& data, QSizeF box, double dotsPerMm);

} // namespace tessreport
