#include "render.h"
#include "translate.h"

#include "pdf_text.h"
#include "raster.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <cmath>

namespace tessreport {
namespace {

QPen penFor(const QColor& c, double width) {
    if (!c.isValid() || width <= 0)
        return Qt::NoPen;
    QPen pen(c, width);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QBrush brushFor(const QColor& c) {
    return c.isValid() ? QBrush(c) : Qt::NoBrush;
}

// Paints the parts of one drawing. A drawing that is only moved (no rotation) keeps the
// painter's transform and has its coordinates moved instead, and texts share one transform
// into text units: a PDF writes its whole graphics state again at every change of transform
// (with save() and restore() per text and a transform per object, that was a third of a PDF
// label's time).
struct PartPainter {
    QPainter& p;
    QPointF at;          // mm, the move of a drawing that is only moved
    QTransform mm;       // for shapes: the label's millimetres (with the drawing's rotation)
    QTransform textUnit; // for texts: the same in text units (kTextUnitsPerMm)
    BoxFill* boxes;      // may be null

    void use(const QTransform& t) const {
        if (p.transform() != t)
            p.setTransform(t);
    }
    // Boxes in mm (already moved) to `boxes`, all or none; `draw` is how the painter draws
    // them, used where they only partly cover pixels, clipped there, so the smoothing of those
    // pixels is the painter's own. Only when the drawing is not turned by other than quarter
    // turns, so that boxes stay boxes.
    template <typename Draw>
    bool direct(const std::vector<QRectF>& mmBoxes, const QColor& color, Draw draw) const {
        if (!boxes || (mm.isRotating() && (mm.m11() != 0 || mm.m22() != 0)) ||
            mm.type() == QTransform::TxProject)
            return false;
        std::vector<QRectF> device;
        device.reserve(mmBoxes.size());
        for (const QRectF& b : mmBoxes)
            device.push_back(mm.mapRect(b));
        std::vector<QRect> bands;
        if (!boxes->fill(device, color, bands))
            return false;
        for (const QRect& band : bands) {
            use(QTransform());
            p.setClipRect(band);
            draw();
        }
        if (!bands.empty())
            p.setClipping(false);
        return true;
    }
    void operator()(const PrimRect& r) const {
        const QRectF rect = r.rect.translated(at);
        const QPen pen = penFor(r.stroke, r.strokeWidth);
        const auto fillAlone = [&] {
            use(mm);
            p.setPen(Qt::NoPen);
            p.setBrush(brushFor(r.fill));
            p.drawRect(rect);
        };
        const auto outlineAlone = [&] {
            use(mm);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
        };
        bool filled = !r.fill.isValid();
        bool stroked = pen.style() == Qt::NoPen;
        if (r.radius <= 0 && !rect.isEmpty()) {
            filled = filled || direct({rect}, r.fill, fillAlone);
            // A mitred outline: the band between the rectangle grown and shrunk by half the pen.
            const double h = r.strokeWidth / 2;
            const QRectF outer = rect.adjusted(-h, -h, h, h);
            const QRectF inner = rect.adjusted(h, h, -h, -h);
            if (filled && !stroked)
                stroked = inner.isEmpty()
                              ? direct({outer}, r.stroke, outlineAlone)
                              : direct({QRectF(outer.left(), outer.top(), outer.width(), h * 2),
                                        QRectF(outer.left(), inner.bottom(), outer.width(), h * 2),
                                        QRectF(outer.left(), inner.top(), h * 2, inner.height()),
                                        QRectF(inner.right(), inner.top(), h * 2, inner.height())},
                                       r.stroke, outlineAlone);
        }
        if (filled && stroked)
            return;
        use(mm);
        p.setPen(stroked ? QPen(Qt::NoPen) : pen);
        p.setBrush(filled ? QBrush(Qt::NoBrush) : brushFor(r.fill));
        if (r.radius > 0)
            p.drawRoundedRect(rect, r.radius, r.radius);
        else
            p.drawRect(rect);
    }
    void operator()(const PrimEllipse& e) const {
        use(mm);
        p.setPen(penFor(e.stroke, e.strokeWidth));
        p.setBrush(brushFor(e.fill));
        p.drawEllipse(e.rect.translated(at));
    }
    void operator()(const PrimLine& l) const {
        const QPointF a = l.from + at, b = l.to + at;
        const auto drawLine = [&] {
            use(mm);
            QPen pen = penFor(l.color, l.width);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(a, b);
        };
        // A level or upright line with flat ends is a box along it, as wide as the pen.
        const double h = l.width / 2;
        if (l.color.isValid() && l.width > 0 && a != b && (a.x() == b.x() || a.y() == b.y()) &&
            direct(
                {a.y() == b.y()
                     ? QRectF(std::min(a.x(), b.x()), a.y() - h, std::abs(b.x() - a.x()), l.width)
                     : QRectF(a.x() - h, std::min(a.y(), b.y()), l.width, std::abs(b.y() - a.y()))},
                l.color, drawLine))
            return;
        drawLine();
    }
    void operator()(const PrimText& t) const {
        use(textUnit);
        p.setFont(t.font);
        p.setPen(t.color);
        // SVG needs the characters; everything else gets the glyphs shaped at layout time.
        const bool asText = p.paintEngine()->type() == QPaintEngine::SVG;
        for (const auto& l : t.lines) {
            const QPointF from = (l.baseline + at) * kTextUnitsPerMm;
            if (asText || l.runs.isEmpty()) {
                p.drawText(from, l.text);
                continue;
            }
            for (const auto& run : l.runs)
                p.drawGlyphRun(from, run);
        }
    }
    void operator()(const PrimBars& b) const {
        std::vector<QRectF> bars;
        bars.reserve(b.shape.bars.size());
        for (const auto& r : b.shape.bars)
            bars.push_back(r.translated(at));
        const auto drawBars = [&] {
            use(mm);
            p.setPen(Qt::NoPen);
            p.setBrush(b.color);
            p.drawRects(bars.data(), int(bars.size()));
        };
        if (!direct(bars, b.color, drawBars))
            drawBars();
        use(mm);
        p.setPen(Qt::NoPen);
        p.setBrush(b.color);
        for (const auto& h : b.shape.hexagons) {
            // Flat-topped hexagon of the given outer diameter.
            QPolygonF poly;
            for (int i = 0; i < 6; ++i) {
                const double a = M_PI / 3 * i + M_PI / 6;
                poly << h.center + at + QPointF(std::cos(a), std::sin(a)) * h.diameter / 2;
            }
            p.drawPolygon(poly);
        }
        for (const auto& c : b.shape.dots)
            p.drawEllipse(c.translated(at));
        p.setBrush(Qt::NoBrush);
        if (b.shape.texts.empty())
            return;
        use(textUnit);
        p.setFont(b.font);
        p.setPen(b.color);
        const QFontMetricsF fm(b.font);
        for (const auto& t : b.shape.texts) {
            const double w = fm.horizontalAdvance(t.text);
            QPointF from = (t.anchor + at) * kTextUnitsPerMm;
            if (t.halign == 0)
                from.rx() -= w / 2;
            else if (t.halign == 2)
                from.rx() -= w;
            p.drawText(from, t.text);
        }
    }
    void operator()(const PrimImage& i) const {
        use(mm);
        if (i.image)
            p.drawImage(i.rect.translated(at), *i.image);
        else if (i.svg)
            i.svg->render(&p, i.rect.translated(at));
    }
};

} // namespace

void paintPage(QPainter& painter, const Page& page, size_t from, size_t to, BoxFill* boxes) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (page.background.isValid() && from == 0)
        painter.fillRect(QRectF(QPointF(), page.size), page.background);
    const QTransform base = painter.transform();
    const QTransform units = QTransform::fromScale(1 / kTextUnitsPerMm, 1 / kTextUnitsPerMm);
    const QTransform baseText = units * base;
    for (size_t i = from; i < std::min(to, page.drawings.size()); ++i) {
        const auto& d = page.drawings[i];
        const bool moved = d->toLabel.type() <= QTransform::TxTranslate;
        const QTransform mm = moved ? base : d->toLabel * base;
        const PartPainter paint{painter,
                                moved ? QPointF(d->toLabel.dx(), d->toLabel.dy()) : QPointF(), mm,
                                moved ? baseText : units * mm, boxes};
        for (const auto& part : d->parts)
            std::visit(paint, part);
    }
    painter.restore();
}

bool savePng(const Page& page, double dpi, const QString& path, QString* error) {
    QImage img;
    switch (pageTone(page)) {
    case Tone::Mono:
        img = rasterizeMono(page, dpi, error).image();
        break;
    case Tone::Grey:
        img = renderImage(page, dpi, QImage::Format_Grayscale8, QRect(), error);
        break;
    case Tone::Colour:
        img = renderImage(page, dpi, error);
        break;
    }
    return !img.isNull() && savePng(img, path, error);
}

bool savePng(const QImage& image, const QString& path, QString* error) {
    // Written beside the target and renamed over it when whole.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&file, "png");
        // zlib's fastest level (Qt maps 0-100 onto zlib's 0-9): deflate took most of a 1-bit
        // label's time at the default level, and a label packs nearly as small (measured on the
        // base template at 300 dpi: 8.8 KB against 6.9 KB, a third of the time).
        writer.setCompression(20);
        if (writer.write(image) && file.commit())
            return true;
    }
    if (error)
        *error = Tr::tr("cannot write %1").arg(path);
    return false;
}

bool saveSvg(const Page& page, const QString& path, QString* error) {
    // Ten SVG units per millimetre; the file states its size in mm.
    constexpr double kUnits = 10;
    QSvgGenerator gen;
    gen.setFileName(path);
    gen.setResolution(254);
    gen.setSize(QSize(int(std::ceil(page.size.width() * kUnits)),
                      int(std::ceil(page.size.height() * kUnits))));
    gen.setViewBox(QRectF(0, 0, page.size.width() * kUnits, page.size.height() * kUnits));
    QPainter p;
    if (!p.begin(&gen)) {
        if (error)
            *error = Tr::tr("cannot write %1").arg(path);
        return false;
    }
    p.scale(kUnits, kUnits);
    paintPage(p, page);
    p.end();
    if (!QFile::exists(path)) {
        if (error)
            *error = Tr::tr("cannot write %1").arg(path);
        return false;
    }
    return true;
}

PagedOutput::PagedOutput(QPagedPaintDevice* dev)
    : device(dev) {}

PagedOutput::~PagedOutput() {
    if (painter && painter->isActive())
        painter->end();
}

bool PagedOutput::addPage(const Page& page, QString* error) {
    if (!painter) {
        // A custom page keeps the label's own width and height; no orientation swap.
        device->setPageSize(QPageSize(page.size, QPageSize::Millimeter));
        device->setPageOrientation(QPageLayout::Portrait);
        device->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
        painter = std::make_unique<QPainter>();
        if (!painter->begin(device)) {
            if (error)
                *error = Tr::tr("cannot start output");
            painter.reset();
            return false;
        }
    } else if (!device->newPage()) {
        if (error)
            *error = Tr::tr("cannot start page %1").arg(count + 1);
        return false;
    }
    painter->resetTransform();
    const double dpmm = device->logicalDpiX() / 25.4;
    painter->scale(dpmm, device->logicalDpiY() / 25.4);
    paintPage(*painter, page);
    ++count;
    return true;
}

bool PagedOutput::finish(QString* error) {
    if (painter && painter->isActive() && !painter->end()) {
        if (error)
            *error = Tr::tr("cannot finish output");
        return false;
    }
    return true;
}

struct PdfOutput::Impl {
    QPdfWriter writer;
    PagedOutput out{&writer};
    PdfTextLayer text;
    QString path;
    explicit Impl(const QString& p)
        : writer(p)
        , path(p) {}
};

PdfOutput::PdfOutput(const QString& path, const QString& title)
    : d(std::make_unique<Impl>(path)) {
    d->writer.setResolution(1200);
    d->writer.setCreator(QStringLiteral("Tessmark"));
    d->writer.setTitle(title);
}

PdfOutput::~PdfOutput() = default;

bool PdfOutput::addPage(const Page& page, QString* error) {
    if (d->out.addPage(page, error)) {
        d->text.add(page);
        return true;
    }
    if (error && d->out.pages() == 0)
        *error = Tr::tr("cannot write %1").arg(d->path);
    return false;
}

bool PdfOutput::finish(QString* error) {
    // The pages are in the file; what the writer adds at the end holds the character maps.
    const qint64 pagesEnd = QFileInfo(d->path).size();
    if (!d->out.finish(error))
        return false;
    if (d->out.pages() == 0 || !QFile::exists(d->path)) {
        if (error)
            *error = Tr::tr("nothing written to %1").arg(d->path);
        return false;
    }
    return d->text.fix(d->path, pagesEnd, error);
}

} // namespace tessreport
