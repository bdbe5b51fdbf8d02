#include "raster.h"
#include "translate.h"

#include "render.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bits of a byte in the opposite order.
constexpr std::array<uchar, 256> kReversed = [] {
    std::array<uchar, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1 << bit))
                t[size_t(i)] |= uchar(0x80 >> bit);
    return t;
}();

// A dot's grey: a Grayscale8 pixel, or an RGB32 pixel of a label that has only greys.
template <bool kRgb> uchar greyAt(const uchar* row, int x) {
    if constexpr (kRgb)
        return uchar(qBlue(reinterpret_cast<const QRgb*>(row)[x]));
    else
        return row[x];
}

#if defined(__SSE2__)
// Sixteen dots' greys from `row` at `x`.
template <bool kRgb> __m128i sixteenGreys(const uchar* row, int x) {
    if constexpr (kRgb) {
        const auto* p = reinterpret_cast<const __m128i*>(row + 4 * qsizetype(x));
        const __m128i low = _mm_set1_epi32(0xFF);
        const auto grey = [&](int i) { return _mm_and_si128(_mm_loadu_si128(p + i), low); };
        return _mm_packus_epi16(_mm_packs_epi32(grey(0), grey(1)),
                                _mm_packs_epi32(grey(2), grey(3)));
    } else {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    }
}
#endif

// Packs a raster of greys into bits, eight dots a byte. Qt's own conversion to Format_Mono
// goes through 32-bit pixels and a dither pass; this reads each pixel once, sixteen at a time
// where the processor can (the compiler does not vectorise the packing of bits by itself, and
// one at a time it was a fifth of a label's time).
template <bool kRgb> void threshold(const QImage& grey, QImage& mono) {
    const int w = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = mono.scanLine(y);
        int x = 0;
#if defined(__SSE2__)
        // Unsigned "less than" as a signed one, both sides moved by 128.
        const __m128i flip = _mm_set1_epi8(char(0x80));
        const __m128i limit = _mm_set1_epi8(char(kBlackBelow ^ 0x80));
        for (; x + 16 <= w; x += 16, out += 2) {
            const __m128i v = sixteenGreys<kRgb>(in, x);
            // Bit i of the mask is dot i; a row's leftmost dot is a byte's top bit.
            const int mask = _mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(v, flip), limit));
            out[0] = kReversed[size_t(mask & 0xFF)];
            out[1] = kReversed[size_t(mask >> 8)];
        }
#endif
        for (; x < w; x += 8) {
            uchar byte = 0;
            for (int bit = 0; bit < 8 && x + bit < w; ++bit)
                byte |= uchar((greyAt<kRgb>(in, x + bit) < kBlackBelow) << (7 - bit));
            *out++ = byte;
        }
        // The row's padding too: a printer may be sent whole rows.
        std::fill(out, mono.scanLine(y) + mono.bytesPerLine(), uchar(0));
    }
}

// Boxes straight into a Grayscale8 or RGB32 image's pixels. The pixels a box covers entirely
// take its colour; the rows or columns where its edges fall inside pixels (the foot of a
// barcode's bars) are left to the painter. The painter itself may leave a pixel on a whole-dot
// edge at 254 of 255 parts covered: a grey level apart, never across kBlackBelow, so this is
// for the 1-bit raster, whose dots stay the painter's.
class ImageBoxes : public BoxFill {
public:
    explicit ImageBoxes(QImage& image)
        : img(image) {}
    bool fill(const std::vector<QRectF>& boxes, const QColor& color,
              std::vector<QRect>& bands) override {
        // Only colours a pixel holds as they are: opaque, and for grey pixels black or white.
        if (!color.isValid() || color.alpha() != 255)
            return false;
        const QRgb rgb = color.rgb();
        if (img.format() == QImage::Format_Grayscale8 && (rgb & 0xFFFFFF) != 0 &&
            (rgb & 0xFFFFFF) != 0xFFFFFF)
            return false;
        if (img.format() != QImage::Format_Grayscale8 && img.format() != QImage::Format_RGB32)
            return false;
        whole.clear();
        edges.clear();
        for (const QRectF& b : boxes)
            if (!split(b))
                return false;
        uchar* const bits = img.bits();
        const qsizetype stride = img.bytesPerLine();
        for (const QRect& r : whole) {
            const QRect in = r.intersected(img.rect());
            for (int y = in.top(); y <= in.bottom() && !in.isEmpty(); ++y) {
                uchar* line = bits + y * stride;
                if (img.format() == QImage::Format_Grayscale8)
                    std::fill_n(line + in.left(), in.width(), uchar(qRed(rgb)));
                else
                    std::fill_n(reinterpret_cast<QRgb*>(line) + in.left(), in.width(), rgb);
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (const auto& [columns, from, to] : edges) {
            const QRect band = columns ? QRect(from, 0, to - from, img.height())
                                       : QRect(0, from, img.width(), to - from);
            if (band.intersects(img.rect()))
                bands.push_back(band);
        }
        return true;
    }

private:
    static constexpr double kSlack = 1e-6; // layout's whole dots, up to rounding in doubles
    static constexpr double kFar = 1e7;    // past any raster: not worth an int

    static bool onEdge(double v) { return std::abs(v - std::round(v)) < kSlack; }

    // The whole pixels of `b` to `whole`, the rows or columns it only partly covers to `edges`.
    // False when neither its left and right nor its top and bottom lie on pixel edges.
    bool split(const QRectF& b) {
        if (!(std::abs(b.left()) < kFar && std::abs(b.right()) < kFar && std::abs(b.top()) < kFar &&
              std::abs(b.bottom()) < kFar))
            return false;
        const bool columnsWhole = onEdge(b.left()) && onEdge(b.right());
        if (!columnsWhole && !(onEdge(b.top()) && onEdge(b.bottom())))
            return false;
        // Across the two edges that may fall inside pixels.
        const double from = columnsWhole ? b.top() : b.left();
        const double to = columnsWhole ? b.bottom() : b.right();
        const int first = int(onEdge(from) ? std::round(from) : std::ceil(from));
        const int last = int(onEdge(to) ? std::round(to) : std::floor(to));
        const bool across = !columnsWhole; // edges are columns
        if (last <= first) {
            edges.push_back({across, int(std::floor(from)), int(std::ceil(to))});
            return true;
        }
        if (!onEdge(from))
            edges.push_back({across, first - 1, first});
        if (!onEdge(to))
            edges.push_back({across, last, last + 1});
        const int a = int(std::round(columnsWhole ? b.left() : b.top()));
        const int z = int(std::round(columnsWhole ? b.right() : b.bottom()));
        whole.push_back(columnsWhole ? QRect(a, first, z - a, last - first)
                                     : QRect(first, a, last - first, z - a));
        return true;
    }

    QImage& img;
    std::vector<QRect> whole;
    std::vector<std::tuple<bool, int, int>> edges; // columns?, first, past the last
};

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
        return Tr::tr("the resolution %1 dpi is not a positive number").arg(dpi);
    const double dpmm = dpi / 25.4;
    // In doubles first: a huge label overflows an int.
    const double w = std::max(1.0, std::round(size.width() * dpmm));
    const double h = std::max(1.0, std::round(size.height() * dpmm));
    const double bytes = w * h * 4;
    if (w <= limits::kMaxRasterSide && h <= limits::kMaxRasterSide &&
        bytes <= double(limits::kMaxRasterBytes))
        return {};
    return Tr::tr("a %1 × %2 mm label at %3 dpi is %4 × %5 pixels (%6 MB); a raster is "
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

namespace {

// renderImage() into `img`. With `direct` the boxes on whole dots are put straight into the
// pixels.
bool paintRaster(const Page& page, double dpi, QImage::Format format, const QRect& area,
                 QString* error, bool direct, QImage& img) {
    if (const QString why = rasterProblem(page.size, dpi); !why.isEmpty()) {
        refused(error, why);
        return false;
    }
    const double dpmm = dpi / 25.4;
    const QRect whole(QPoint(0, 0), rasterSize(page.size, dpi));
    const QRect part = area.isNull() ? whole : area.intersected(whole);
    if (part.isEmpty()) {
        refused(error, Tr::tr("no part of the label is asked for"));
        return false;
    }
    const auto paint = [&](size_t from, size_t to, QImage& into) {
        QPainter p(&into);
        ImageBoxes boxes(into);
        // A whole-dot shift keeps every edge where the whole label's raster has it.
        p.translate(-part.left(), -part.top());
        p.scale(dpmm, dpmm);
        paintPage(p, page, from, to, direct ? &boxes : nullptr);
    };
    const auto noMemory = [&] {
        refused(
            error,
            Tr::tr("no memory for a %1 × %2 pixel raster").arg(part.width()).arg(part.height()));
        return false;
    };
    const auto blank = [&] {
        QImage raster(part.size(), format);
        if (!raster.isNull()) {
            raster.setDotsPerMeterX(int(std::lround(dpmm * 1000)));
            raster.setDotsPerMeterY(int(std::lround(dpmm * 1000)));
            raster.fill(Qt::white);
        }
        return raster;
    };
    if (page.fixedLayer && page.fixedBelow > 0) {
        // The frame, the captions and their lines are painted once; a copy of them is the
        // start of every label (a rounded frame alone was a fifth of a 300 dpi label's time).
        QImage fixed;
        {
            FixedLayerCache& cache = *page.fixedLayer;
            std::lock_guard lock(cache.mutex);
            auto it = std::find_if(cache.layers.begin(), cache.layers.end(), [&](const auto& l) {
                return l.dpi == dpi && l.area == part && l.format == format && l.direct == direct;
            });
            if (it == cache.layers.end()) {
                QImage layer = blank();
                if (layer.isNull())
                    return noMemory();
                paint(0, page.fixedBelow, layer);
                if (cache.layers.size() >= FixedLayerCache::kLayers)
                    cache.layers.erase(cache.layers.begin());
                cache.layers.push_back({dpi, part, format, direct, std::move(layer)});
                it = cache.layers.end() - 1;
            }
            fixed = it->image; // shared: copied outside the lock
        }
        img = fixed.copy();
        if (!img.isNull())
            paint(page.fixedBelow, page.drawings.size(), img);
    } else {
        img = blank();
        if (!img.isNull())
            paint(0, page.drawings.size(), img);
    }
    return img.isNull() ? noMemory() : true;
}

} // namespace

QImage renderImage(const Page& page, double dpi, QImage::Format format, const QRect& area,
                   QString* error) {
    QImage img;
    return paintRaster(page, dpi, format, area, error, false, img) ? img : QImage();
}

QImage renderImage(const Page& page, double dpi, QString* error) {
    return renderImage(page, dpi, QImage::Format_RGB32, QRect(), error);
}

MonoRaster rasterizeMono(const Page& page, double dpi, QString* error, const QRect& area) {
    // A black-and-white label is painted in 32-bit pixels, where Qt's raster engine has its
    // fast paths for text (into 8-bit grey it converts every pixel of every glyph to and from
    // 64-bit colour: half of a 300 dpi label's time), and its greys come out the same. Other
    // labels go through 8-bit grey, which weighs their colours.
    const bool greysOnly = pageTone(page) == Tone::Mono;
    QImage grey;
    MonoRaster out;
    if (!paintRaster(page, dpi, greysOnly ? QImage::Format_RGB32 : QImage::Format_Grayscale8, area,
                     error, true, grey))
        return out;
    QImage mono(grey.size(), QImage::Format_Mono);
    if (mono.isNull()) {
        if (error)
            *error =
                Tr::tr("no memory for a %1 × %2 dot raster").arg(grey.width()).arg(grey.height());
        return out;
    }
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.setDotsPerMeterX(grey.dotsPerMeterX());
    mono.setDotsPerMeterY(grey.dotsPerMeterY());
    if (greysOnly)
        threshold<true>(grey, mono);
    else
        threshold<false>(grey, mono);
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

namespace {

// `c` over the opaque `ground`, painted as a raster paints it (alpha included).
QRgb over(const QColor& c, QRgb ground) {
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(ground);
    QPainter(&dot).fillRect(QRect(0, 0, 1, 1), c);
    return dot.pixel(0, 0);
}

// Whether a dot wholly of `rgb` is black in the 1-bit raster: weighed into grey as the raster
// of a label with greys or colours is painted (rasterizeMono()), then kBlackBelow.
bool printsBlack(QRgb rgb) {
    QImage dot(1, 1, QImage::Format_Grayscale8);
    dot.fill(Qt::white);
    QPainter(&dot).fillRect(QRect(0, 0, 1, 1), QColor(rgb));
    return dot.constScanLine(0)[0] < kBlackBelow;
}

QString colourName(const QColor& c) {
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// The lightest grey that still prints a dot, for the reasons below.
const QString kDarkestLight = QColor(kBlackBelow - 1, kBlackBelow - 1, kBlackBelow - 1).name();

// One coloured part of an object (`what`: "text colour", "fill", ...) over `ground`.
std::optional<Refusal> judgePart(const QString& what, const QColor& c, QRgb ground) {
    if (!c.isValid() || c.alpha() == 0)
        return std::nullopt;
    const QRgb mixed = over(c, ground);
    if (mixed == ground || printsBlack(mixed) != printsBlack(ground))
        return std::nullopt;
    if (!printsBlack(ground))
        return Refusal{ProblemKind::Colour,
                       Tr::tr("颜色太浅，标签打印机打不出 (its %1 %2 is too light for a "
                              "label printer: it leaves no dots; %3 grey and darker print)")
                           .arg(what, colourName(c), kDarkestLight)};
    return Refusal{ProblemKind::Colour,
                   Tr::tr("颜色与底色在标签打印机上都打成黑色 (its %1 %2 and what lies "
                          "under it, %3, both print black on a label printer: it would "
                          "not show)")
                       .arg(what, colourName(c), QColor(ground).name())};
}

} // namespace

std::optional<Refusal> oneBitColourProblem(const ReportObject& o, const QColor& paper,
                                           OneBit which) {
    if (which == OneBit::None || (which == OneBit::Barcodes && !o.as<BarcodeData>()))
        return std::nullopt;
    const QRgb white = qRgb(255, 255, 255);
    const QRgb label = paper.isValid() ? over(paper, white) : white;
    std::optional<Refusal> r;
    const auto part = [&](const char* what, const QColor& c, QRgb ground) {
        if (!r)
            r = judgePart(QString::fromLatin1(what), c, ground);
    };
    if (auto t = o.as<TextData>()) {
        part("background", t->background, label);
        if (t->borderWidth > 0)
            part("border colour", t->borderColor, label);
        if (!t->text.isEmpty())
            part("text colour", t->color,
                 t->background.isValid() ? over(t->background, label) : label);
    } else if (auto b = o.as<BarcodeData>()) {
        const QRgb ground = b->background.isValid() ? over(b->background, label) : label;
        if (printsBlack(ground))
            return Refusal{ProblemKind::Colour,
                           Tr::tr("条码须浅底深条 (its ground %1 prints black on a label "
                                  "printer; a barcode reads only dark bars on a light "
                                  "ground)")
                               .arg(QColor(ground).name())};
        if (!b->color.isValid() || !printsBlack(over(b->color, ground)))
            return judgePart(Tr::tr("bar colour"), b->color, ground)
                .value_or(Refusal{ProblemKind::Colour,
                                  Tr::tr("颜色太浅，标签打印机打不出 (its bars leave no "
                                         "dots on a label printer)")});
    } else if (auto l = o.as<LineData>()) {
        if (l->strokeWidth > 0)
            part("colour", l->color, label);
    } else if (auto rect = o.as<RectangleData>()) {
        part("fill", rect->fill, label);
        if (rect->strokeWidth > 0)
            part("outline colour", rect->color, label);
    } else if (auto e = o.as<EllipseData>()) {
        part("fill", e->fill, label);
        if (e->strokeWidth > 0)
            part("outline colour", e->color, label);
    }
    return r;
}

} // namespace tessreport
