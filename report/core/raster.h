// Labels as rasters. One function makes the 1-bit raster that every black-and-white output
// shares (PNG, the barcode read-back, label printers), so a label is the same dots wherever it
// goes.
#pragma once

#include "layout.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace tessreport {

// A label at a resolution, one bit a dot: rows of packed bits, the leftmost dot in the most
// significant bit, 1 = black. A row's bits past the width, up to its stride, are 0. Label
// printers take graphics in this form (bytesPerRow() bytes of each row).
class MonoRaster {
public:
    MonoRaster() = default;
    bool isNull() const { return img.isNull(); }
    int width() const { return img.width(); }
    int height() const { return img.height(); }
    double dpi() const { return resolution; }
    // The bytes of a row that hold dots, and how far apart rows start (at least as many).
    qsizetype bytesPerRow() const { return (qsizetype(img.width()) + 7) / 8; }
    qsizetype stride() const { return img.bytesPerLine(); }
    const uchar* row(int y) const { return img.constScanLine(y); }
    bool isBlack(int x, int y) const { return row(y)[x >> 3] & (0x80 >> (x & 7)); }
    // The same bits as a QImage (Format_Mono, index 0 white, index 1 black), not copied.
    const QImage& image() const { return img; }

private:
    friend MonoRaster rasterizeMono(const Page&, double, QString*, const QRect&);
    QImage img;
    double resolution = 0;
};

// A dot whose grey is darker than this is black: covered by black for at least about 3/8. At
// half, the thin strokes of 6 pt Chinese text at 203 dpi break up (装, 箱 lose strokes); darker
// still, they run together.
constexpr uchar kBlackBelow = 160;

// `page` at `dpi` as one bit a dot; with an `area` (dots of the whole label's raster), only that
// part of it, its dots the same as in the whole raster. Barcode modules lie on whole dots (the
// layout puts them there) and come out exact; everything else is drawn smooth and a dot is
// black when it is more than about a third covered, which keeps the thin strokes of 6 pt
// Chinese text at 203 dpi.
// A null raster, with the reason in *error, when rasterProblem() refuses the label's size.
MonoRaster rasterizeMono(const Page& page, double dpi, QString* error = nullptr,
                         const QRect& area = QRect());

// Why `o` would not print as designed on a raster of one bit a dot: a colour that differs from
// what lies under it (its own background, else the label's `paper`) yet prints the same dots,
// as text in #a0a0a0 on white leaves none; or a barcode whose bars do not print black on a
// ground that prints white. A colour is judged where it covers a dot wholly, its darkest: a
// thinner stroke only covers less. Nothing when `which` leaves the object off such a raster.
std::optional<Refusal> oneBitColourProblem(const ReportObject& o, const QColor& paper,
                                           OneBit which);

// The fewest bits a dot that hold the label's colours: Mono when everything is black or white
// (the usual carton label), Grey with greys, else Colour. Smoothed edges do not count.
Tone pageTone(const Page& page);

// A layout's rasters of its fixed drawings (Page::fixedBelow), for the last few resolutions,
// parts and formats asked (a label and each of its barcodes' boxes); shared by the layout's
// pages, and safe to use from any thread.
struct FixedLayerCache {
    struct Layer {
        double dpi = 0;
        QRect area;
        QImage::Format format = QImage::Format_Invalid;
        bool direct = false; // boxes on whole dots put straight into the pixels (1-bit use)
        QImage image;
    };
    static constexpr size_t kLayers = 8;
    std::mutex mutex;
    std::vector<Layer> layers; // most recently made last
};

// `page` at `dpi` in `format` (RGB32 or Grayscale8), white where nothing is drawn, or only the
// part `area` of it. A null image, with the reason in *error, when the size is refused.
QImage renderImage(const Page& page, double dpi, QImage::Format format, const QRect& area,
                   QString* error);

} // namespace tessreport
