// The sizes a label may have and the rules a printed object must meet, in one place.
#pragma once

#include <QtGlobal>

namespace tessreport::limits {

// The resolution a label is judged and laid out at when the output does not say (PDF, SVG,
// the previews): 300 dpi, the common label printer. A barcode that passes at 300 dpi passes
// at every finer resolution too (see the module floors below).
inline constexpr double kDefaultDpi = 300;

// A label is at most 1 m on a side: more than any label printer's width or any carton side.
// Beyond that a size is a typing error, and one raster of it would not fit in memory.
inline constexpr double kMaxLabelMm = 1000;

// A raster (PNG output, a preview image) is at most 256 MiB at 4 bytes a pixel and 32767 px a
// side, the range QPainter's raster engine draws exactly. Refused before allocating.
inline constexpr qint64 kMaxRasterBytes = qint64(256) << 20;
inline constexpr int kMaxRasterSide = 32767;

// A stored picture is at most 25 megapixels (100 MB decoded) and 16384 px a side: a 200 mm
// label at 600 dpi is 4724 px wide, so a larger picture only costs memory. Checked from the
// file's header before decoding, so a "decompression bomb" is never unpacked.
inline constexpr qint64 kMaxImagePixels = 25'000'000;
inline constexpr int kMaxImageSide = 16384;

// A template holds at most 2000 objects and 1000 parameters: a dense carton label has a few
// hundred objects; more is generated garbage that would only make every window slow.
inline constexpr int kMaxObjects = 2000;
inline constexpr int kMaxParameters = 1000;

// A text holds at most 10,000 characters, in the template and once its fields are filled: a
// full A4 page of 10 pt text is about 3,000. Longer text cannot be read on a label, and this
// keeps laying out any label well under a second.
inline constexpr qsizetype kMaxTextChars = 10'000;
// Barcode data holds at most 7089 characters, the most any symbology here encodes (a QR code
// of digits); the symbology's own, smaller limit is checked by the encoder.
inline constexpr qsizetype kMaxBarcodeChars = 7089;

// Barcode modules: at least 2 dots of the output for a linear code and 3 for a 2D code (a
// thermal printer's dot gain closes a 1-dot gap, and a 2D module spreads both ways), and
// never narrower than that many dots at 300 dpi (0.17 mm and 0.25 mm), so what passes at
// 300 dpi passes at 600 and 1200 dpi as well.
inline constexpr int kMinDotsLinear = 2;
inline constexpr int kMinDotsMatrix = 3;
inline constexpr double kModuleFloorDpi = 300;
// A linear code's bars are at least 2 mm tall, so a hand scanner's line crosses all of them.
inline constexpr double kMinBarHeightMm = 2;

} // namespace tessreport::limits
