#include "raster.h"

#include "render.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tessreport {
namespace {

QSize rasterSize(QSizeF mm, double dpi) {
    const double dpmm = dpi / 25.4;
    return QSize(std::max(1, int(std::lround(mm.width() * dpmm))),
                 std::max(1, int(std::lround(mm.height() * dpmm))));
}

QImage refused(QString* error, const QString& why) {
    if (error)
        *error = why;
    return {};
}

// Dots darker than this are black: covered by black for at least about 3/8. At half, the thin
// strokes of 6 pt Chinese text at 203 dpi break up (装, 箱 lose strokes); darker still, they
// run together.
constexpr uchar kBlackBelow = 160;

// Packs a grey raster into bits, eight dots a byte. Qt's own conversion to Format_Mono goes
// through 32-bit pixels and a dither pass; this reads each grey byte once.
void threshold(const QImage& grey, QImage& mono) {
    const int w = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = mono.scanLine(y);
        int x = 0;
        for (; x + 8 <= w; x += 8, in += 8)
            *out++ = uchar((in[0] < kBlackBelow) << 7 | (in[1] < kBlackBelow) << 6 |
                           (in[2] < kBlackBelow) << 5 | (in[3] < kBlackBelow) << 4 |
                           (in[4] < kBlackBelow) << 3 | (in[5] < kBlackBelow) << 2 |
                           (in[6] < kBlackBelow) << 1 | (in[7] < kBlackBelow));
        if (x < w) {
            uchar last = 0;
            for (int bit = 7; x < w; ++x, ++in, --bit)
                last |= uchar((*in < kBlackBelow) << bit);
            *out++ = last;
        }
        // The row's padding too: a printer may be sent whole rows.
        std::fill(out, mono.scanLine(y) + mono.bytesPerLine(), uchar(0));
    }
}

// Black or white when fully opaque (or not drawn at all), grey when grey, else colour.
Tone toneOf(const QColor& c) {
    if (!c.isValid() || c.alpha() == 0)
        return Tone::Mono;
    const QRgb rgb = c.rgb();
    if (qRed(rgb) != qGreen(rgb) || qGreen(rgb) != qBlue(rgb))
        return Tone::Colour;
    if (c.alpha() == 255 && (qRed(rgb) == 0 || qRed(rgb) == 255))
        return Tone::Mono;
    return Tone::Grey;
}

struct PartTone {
    Tone operator()(const PrimRect& r) const { return std::max(toneOf(r.stroke), toneOf(r.fill)); }
    Tone operator()(const PrimEllipse& e) const {
        return std::max(toneOf(e.stroke), toneOf(e.fill));
    }
    Tone operator()(const PrimLine& l) const { return toneOf(l.color); }
    Tone operator()(const PrimText& t) const { return toneOf(t.color); }
    Tone operator()(const PrimBars& b) const { return toneOf(b.color); }
    Tone operator()(const PrimImage& i) const { return i.tone; }
};

} // namespace

QString rasterProblem(QSizeF size, double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0)
        return QStringLiteral("the resolution %1 dpi is not a positive number").arg(dpi);
    const double dpmm = dpi / 25.4;
    // In doubles first: a huge label overflows an int.
    const double w = std::max(1.0, std::round(size.width() * dpmm));
    const double h = std::max(1.0, std::round(size.height() * dpmm));
    const double bytes = w * h * 4;
    if (w <= limits::kMaxRasterSide && h <= limits::kMaxRasterSide &&
        bytes <= double(limits::kMaxRasterBytes))
        return {};
    return QStringLiteral("a %1 × %2 mm label at %3 dpi is %4 × %5 pixels (%6 MB); a raster is "
                          "at most %7 × %7 pixels and %8 MB (lower the resolution)")
        .arg(size.width())
        .arg(size.height())
        .arg(dpi)
        .arg(w, 0, 'f', 0)
        .arg(h, 0, 'f', 0)
        .arg(bytes / (1 << 20), 0, 'f', 0)
        .arg(limits::kMaxRasterSide)
        .arg(limits::kMaxRasterBytes >> 20);
}

QImage renderImage(const Page& page, double dpi, QImage::Format format, const QRect& area,
                   QString* error) {
    if (const QString why = rasterProblem(page.size, dpi); !why.isEmpty())
        return refused(error, why);
    const double dpmm = dpi / 25.4;
    const QRect whole(QPoint(0, 0), rasterSize(page.size, dpi));
    const QRect part = area.isNull() ? whole : area.intersected(whole);
    if (part.isEmpty())
        return refused(error, QStringLiteral("no part of the label is asked for"));
    const auto paint = [&](size_t from, size_t to, QImage img) {
        if (img.isNull()) {
            img = QImage(part.size(), format);
            if (img.isNull())
                return img;
            img.setDotsPerMeterX(int(std::lround(dpmm * 1000)));
            img.setDotsPerMeterY(int(std::lround(dpmm * 1000)));
            img.fill(Qt::white);
        }
        QPainter p(&img);
        // A whole-dot shift keeps every edge where the whole label's raster has it.
        p.translate(-part.left(), -part.top());
        p.scale(dpmm, dpmm);
        paintPage(p, page, from, to);
        return img;
    };
    QImage img;
    if (page.fixedLayer && page.fixedBelow > 0) {
        // The frame, the captions and their lines are painted once; a copy of them is the
        // start of every label (a rounded frame alone was a fifth of a 300 dpi label's time).
        FixedLayerCache& cache = *page.fixedLayer;
        std::lock_guard lock(cache.mutex);
        auto it = std::find_if(cache.layers.begin(), cache.layers.end(), [&](const auto& l) {
            return l.dpi == dpi && l.area == part && l.format == format;
        });
        if (it == cache.layers.end()) {
            if (cache.layers.size() >= FixedLayerCache::kLayers)
                cache.layers.erase(cache.layers.begin());
            cache.layers.push_back({dpi, part, format, paint(0, page.fixedBelow, QImage())});
            it = cache.layers.end() - 1;
        }
        img = it->image.copy();
    }
    if (!img.isNull())
        img = paint(page.fixedBelow, page.drawings.size(), std::move(img));
    else
        img = paint(0, page.drawings.size(), QImage());
    if (img.isNull())
        return refused(error, QStringLiteral("no memory for a %1 × %2 pixel raster")
                                  .arg(part.width())
                                  .arg(part.height()));
    return img;
}

QImage renderImage(const Page& page, double dpi, QString* error) {
    return renderImage(page, dpi, QImage::Format_RGB32, QRect(), error);
}

MonoRaster rasterizeMono(const Page& page, double dpi, QString* error, const QRect& area) {
    const QImage grey = renderImage(page, dpi, QImage::Format_Grayscale8, area, error);
    MonoRaster out;
    if (grey.isNull())
        return out;
    QImage mono(grey.size(), QImage::Format_Mono);
    if (mono.isNull()) {
        if (error)
            *error = QStringLiteral("no memory for a %1 × %2 dot raster")
                         .arg(grey.width())
                         .arg(grey.height());
        return out;
    }
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.setDotsPerMeterX(grey.dotsPerMeterX());
    mono.setDotsPerMeterY(grey.dotsPerMeterY());
    threshold(grey, mono);
    out.img = std::move(mono);
    out.resolution = dpi;
    return out;
}

Tone pageTone(const Page& page) {
    Tone tone = toneOf(page.background);
    for (const auto& d : page.drawings)
        for (const auto& part : d->parts) {
            tone = std::max(tone, std::visit(PartTone{}, part));
            if (tone == Tone::Colour)
                return tone;
        }
    return tone;
}

} // namespace tessreport
