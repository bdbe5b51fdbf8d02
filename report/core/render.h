// Thin painters: put a laid-out Page on a QPainter, into PNG, SVG, or a paged device (PDF,
// printer) one label per page, streaming.
#pragma once

#include "layout.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace tessreport {

// Puts opaque boxes straight into the pixels of the raster a painter paints on: Qt's raster
// engine hands every tall fill (each bar of a barcode) to threads of its own, which cost more
// than the fill. Boxes are in the painter's device pixels.
class BoxFill {
public:
    virtual ~BoxFill() = default;
    // Puts the pixels that `boxes` cover entirely and appends to `bands` the rows or columns
    // (whole ones of the raster) where they only partly cover pixels, for the painter to draw
    // them there; or puts nothing (false) when it cannot take a box or the colour.
    virtual bool fill(const std::vector<QRectF>& boxes, const QColor& color,
                      std::vector<QRect>& bands) = 0;
};

// Paints `page` with the painter's current transform taken as millimetres; only the drawings
// from `from` up to `to` (and the background only with `from` 0) when those are given. With
// `boxes`, bars, lines and square rectangles that fall on whole pixels go to it.
void paintPage(QPainter& painter, const Page& page, size_t from = 0, size_t to = SIZE_MAX,
               BoxFill* boxes = nullptr);

// Why a raster of a `size` mm label at `dpi` is refused before anything is allocated (its
// pixels and bytes and the limit, limits.h), or an empty string.
QString rasterProblem(QSizeF size, double dpi);
// In RGB; a null image, with the reason in *error, when rasterProblem() refuses the size.
QImage renderImage(const Page& page, double dpi, QString* error = nullptr);
// The label with the fewest bits a dot that hold its colours (pageTone(), raster.h): one bit
// for a black-and-white label, 8-bit grey with greys, RGB with colour. Returns false with
// *error set.
bool savePng(const Page& page, double dpi, const QString& path, QString* error = nullptr);
// An image already made (a MonoRaster's, say), written whole or not at all.
bool savePng(const QImage& image, const QString& path, QString* error = nullptr);
bool saveSvg(const Page& page, const QString& path, QString* error = nullptr);

// One label per page on a QPdfWriter or QPrinter. Pages go to the device as they come, so
// memory does not grow with the number of labels.
class PagedOutput {
public:
    // `device` must outlive this object; its page size is set to the label's.
    explicit PagedOutput(QPagedPaintDevice* device);
    ~PagedOutput();
    bool addPage(const Page& page, QString* error = nullptr);
    // Ends the painter (writes the PDF trailer / sends the job).
    bool finish(QString* error = nullptr);
    int pages() const { return count; }

private:
    QPagedPaintDevice* device;
    std::unique_ptr<QPainter> painter;
    int count = 0;
};

// A PDF file of labels, vector with embedded fonts, its text layer giving back the characters
// drawn (pdf_text.h).
class PdfOutput {
public:
    explicit PdfOutput(const QString& path, const QString& title = QString());
    ~PdfOutput();
    bool addPage(const Page& page, QString* error = nullptr);
    bool finish(QString* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tessreport
