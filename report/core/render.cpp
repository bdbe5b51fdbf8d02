#include "render.h"

#include "pdf_text.h"
#include "raster.h"

#include <QFile>
#include <QFileInfo>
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

// Text primitives carry fonts in text units; draw them in a painter scaled down to match.
void drawTextRuns(QPainter& p, const QFont& font, const QColor& color,
                  const std::vector<TextLine>& lines) {
    p.save();
    p.scale(1 / kTextUnitsPerMm, 1 / kTextUnitsPerMm);
    p.setFont(font);
    p.setPen(color);
    // SVG needs the characters; everything else gets the glyphs shaped at layout time.
    const bool asText = p.paintEngine()->type() == QPaintEngine::SVG;
    for (const auto& l : lines) {
        const QPointF at = l.baseline * kTextUnitsPerMm;
        if (asText || l.runs.isEmpty()) {
            p.drawText(at, l.text);
            continue;
        }
        for (const auto& run : l.runs)
            p.drawGlyphRun(at, run);
    }
    p.restore();
}

void drawBars(QPainter& p, const PrimBars& b) {
    p.setPen(Qt::NoPen);
    p.setBrush(b.color);
    for (const auto& r : b.shape.bars)
        p.drawRect(r);
    for (const auto& h : b.shape.hexagons) {
        // Flat-topped hexagon of the given outer diameter.
        QPolygonF poly;
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 3 * i + M_PI / 6;
            poly << h.center + QPointF(std::cos(a), std::sin(a)) * h.diameter / 2;
        }
        p.drawPolygon(poly);
    }
    for (const auto& c : b.shape.dots)
        p.drawEllipse(c);
    p.setBrush(Qt::NoBrush);
    if (b.shape.texts.empty())
        return;
    p.save();
    p.scale(1 / kTextUnitsPerMm, 1 / kTextUnitsPerMm);
    p.setFont(b.font);
    p.setPen(b.color);
    const QFontMetricsF fm(b.font);
    for (const auto& t : b.shape.texts) {
        const double w = fm.horizontalAdvance(t.text);
        QPointF at = t.anchor * kTextUnitsPerMm;
        if (t.halign == 0)
            at.rx() -= w / 2;
        else if (t.halign == 2)
            at.rx() -= w;
        p.drawText(at, t.text);
    }
    p.restore();
}

struct PartPainter {
    QPainter& p;
    void operator()(const PrimRect& r) const {
        p.setPen(penFor(r.stroke, r.strokeWidth));
        p.setBrush(brushFor(r.fill));
        if (r.radius > 0)
            p.drawRoundedRect(r.rect, r.radius, r.radius);
        else
            p.drawRect(r.rect);
    }
    void operator()(const PrimEllipse& e) const {
        p.setPen(penFor(e.stroke, e.strokeWidth));
        p.setBrush(brushFor(e.fill));
        p.drawEllipse(e.rect);
    }
    void operator()(const PrimLine& l) const {
        QPen pen = penFor(l.color, l.width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(l.from, l.to);
    }
    void operator()(const PrimText& t) const { drawTextRuns(p, t.font, t.color, t.lines); }
    void operator()(const PrimBars& b) const { drawBars(p, b); }
    void operator()(const PrimImage& i) const {
        if (i.image)
            p.drawImage(i.rect, *i.image);
        else if (i.svg)
            i.svg->render(&p, i.rect);
    }
};

} // namespace

void paintPage(QPainter& painter, const Page& page) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (page.background.isValid())
        painter.fillRect(QRectF(QPointF(), page.size), page.background);
    const QTransform base = painter.transform();
    for (const auto& d : page.drawings) {
        painter.setTransform(d->toLabel * base);
        for (const auto& part : d->parts)
            std::visit(PartPainter{painter}, part);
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
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1").arg(path);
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
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    p.scale(kUnits, kUnits);
    paintPage(p, page);
    p.end();
    if (!QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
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
                *error = QStringLiteral("cannot start output");
            painter.reset();
            return false;
        }
    } else if (!device->newPage()) {
        if (error)
            *error = QStringLiteral("cannot start page %1").arg(count + 1);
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
            *error = QStringLiteral("cannot finish output");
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
        *error = QStringLiteral("cannot write %1").arg(d->path);
    return false;
}

bool PdfOutput::finish(QString* error) {
    // The pages are in the file; what the writer adds at the end holds the character maps.
    const qint64 pagesEnd = QFileInfo(d->path).size();
    if (!d->out.finish(error))
        return false;
    if (d->out.pages() == 0 || !QFile::exists(d->path)) {
        if (error)
            *error = QStringLiteral("nothing written to %1").arg(d->path);
        return false;
    }
    return d->text.fix(d->path, pagesEnd, error);
}

} // namespace tessreport
