// Stored pictures: decoded once, refused with a reason when they are not a picture of their
// format or larger than a label needs (limits.h), judged from the header before decoding.
#pragma once

#include "layout.h"
#include "model.h"
#include "problems.h"

#include <QImage>
#include <QSize>
#include <memory>
#include <variant>

class QSvgRenderer;

namespace tessreport {

struct Picture {
    std::shared_ptr<const QImage> image; // PNG
    std::shared_ptr<QSvgRenderer> svg;   // SVG
    QSizeF natural;                      // pixels (PNG) or the SVG's default size
    // An SVG counts as colour: what it draws is not known before it is drawn.
    Tone tone = Tone::Colour;
};

std::variant<Picture, Refusal> decodePicture(const ImageData& d);

// The reason a raster picture of `size` pixels is refused (an empty string when it is not).
QString pictureSizeProblem(QSize size);

} // namespace tessreport
