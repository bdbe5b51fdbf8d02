// Pictures from files into the template: PNG and SVG are stored as they are, any other
// format Qt reads (JPEG, BMP, GIF) is stored as PNG.
#pragma once

#include "core/model.h"

#include <QSizeF>

namespace tessreport {

// `naturalMm` gets the picture's size at its own resolution (96 dpi when it names none).
bool readImageFile(const QString& path, ImageData& out, QSizeF* naturalMm, QString* error);

} // namespace tessreport
