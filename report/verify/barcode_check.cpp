#include "barcode_check.h"

#include "core/barcode.h"
#include "core/gs1.h"
#include "core/raster.h"
#include "core/translate.h"

#include <QStringDecoder>
#include <cmath>
#include <dmtx.h>
#include <vector>
#include <zbar.h> // its C interface is in namespace zbar for C++
// zxing-cpp 1.4: text() as UTF-8 (only bytes() is used here).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace tessreport::verify {
namespace {

// An EAN-13 is read back with its check digit, which the template may leave to the encoder.
QString withEanCheckDigit(const QString& data) {
    if (data.size() != 12)
        return data;
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        if (!data[i].isDigit())
            return data;
        sum += data[i].digitValue() * (i % 2 ? 3 : 1);
    }
    return data + QChar(u'0' + (10 - sum % 10) % 10);
}

// Decoders hand out bytes. UTF-8 when they are valid UTF-8 (what the encoder writes for text
// beyond Latin-1), else ISO 8859-1, the symbologies' default character set.
QString bytesToText(const char* data, qsizetype size) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(data, size));
    return utf8.hasError() ? QString::fromLatin1(data, size) : text;
}

zbar::zbar_symbol_type_t zbarType(Symbology s) {
    switch (s) {
    case Symbology::Code128:
        return zbar::ZBAR_CODE128;
    case Symbology::Ean13:
        return zbar::ZBAR_EAN13;
    case Symbology::Code39:
        return zbar::ZBAR_CODE39;
    case Symbology::QrCode:
        return zbar::ZBAR_QRCODE;
    case Symbology::Gs1_128:
        return zbar::ZBAR_CODE128;
    case Symbology::Gs1QrCode:
        return zbar::ZBAR_QRCODE;
    case Symbology::DataMatrix:
    case Symbology::Gs1DataMatrix:
        break;
    }
    return zbar::ZBAR_NONE;
}

// White space around a box painted alone, so a symbol that reaches the box's edge still has a
// quiet zone for the decoder.
constexpr int kBorderPx = 8;

// Luminance, one byte a pixel, rows without padding: what zbar and libdmtx take.
struct Gray {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// Qt's own conversion to Grayscale8 goes through a colour-space transform (measured: 1.4 ms
// for an 1100 x 280 box, more than painting it); the decoders need plain luminance.
Gray grayOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Gray g{rgb.width(), rgb.height(), QByteArray(qsizetype(rgb.width()) * rgb.height(), '\0')};
    uchar* out = reinterpret_cast<uchar*>(g.pixels.data());
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            *out++ = uchar(qGray(in[x]));
    }
    return g;
}

// The part `box` of a label's 1-bit raster as luminance, with a white border.
Gray grayOf(const MonoRaster& label, const QRect& box) {
    Gray g{box.width() + 2 * kBorderPx, box.height() + 2 * kBorderPx, {}};
    g.pixels.fill(char(255), qsizetype(g.width) * g.height);
    uchar* out = reinterpret_cast<uchar*>(g.pixels.data());
    for (int y = 0; y < box.height(); ++y) {
        uchar* line = out + qsizetype(y + kBorderPx) * g.width + kBorderPx;
        for (int x = 0; x < box.width(); ++x)
            if (label.isBlack(box.left() + x, box.top() + y))
                line[x] = 0;
    }
    return g;
}

// A linear code is read along lines this far apart across its bars, as a hand scanner reads
// it anywhere along its height: a line every millimetre finds a symbol that is readable, at a
// fraction of the cost of every pixel line both ways.
constexpr double kScanLineGapMm = 1.0;

// Those lines of `box`, one row each, `step` dots apart, with a white margin at both ends:
// rows of an upright symbol, columns of a turned one.
Gray scanLines(const MonoRaster& label, const QRect& box, bool rows, int step) {
    const int length = rows ? box.width() : box.height();
    const int across = rows ? box.height() : box.width();
    Gray g{length + 2 * kBorderPx, (across + step - 1 - step / 2) / step, {}};
    g.pixels.fill(char(255), qsizetype(g.width) * g.height);
    uchar* out = reinterpret_cast<uchar*>(g.pixels.data()) + kBorderPx;
    for (int k = step / 2; k < across; k += step, out += g.width)
        for (int i = 0; i < length; ++i) {
            const bool black = rows ? label.isBlack(box.left() + i, box.top() + k)
                                    : label.isBlack(box.left() + k, box.top() + i);
            if (black)
                out[i] = 0;
        }
    return g;
}

// Elements as the template writes them, "(00)…(10)…": what a GS1 barcode is compared as.
QString gs1Text(const std::vector<Gs1Element>& elements) {
    QString out;
    for (const auto& e : elements)
        out += u'(' + e.ai + u')' + e.value;
    return out;
}

// A decoded GS1 symbol back into its elements, written as gs1Text() writes them; empty when
// it is no GS1 data of our AIs. Decoders differ in how they hand on FNC1: a symbology
// identifier ("]C1", "]d2", "]Q3") or none in front, and a GS (0x1D) where an element of
// variable length ends. The AI table tells where a fixed-length value ends. Hand-written
// because no decoder we use splits GS1 data into elements.
QString gs1TextOfDecoded(QStringView data) {
    for (const auto id : {u"]C1", u"]d2", u"]Q3"})
        if (data.startsWith(QStringView(id))) {
            data = data.mid(3);
            break;
        }
    constexpr QChar kGs(0x1D);
    if (data.startsWith(kGs))
        data = data.mid(1);
    std::vector<Gs1Element> elements;
    while (!data.isEmpty()) {
        const Gs1AiRule* rule = nullptr;
        qsizetype aiLength = 2;
        // GS1's AIs are prefix-free: the first 2, 3 or 4 digits that name one are the AI.
        for (; aiLength <= 4 && aiLength <= data.size() && !rule; ++aiLength)
            rule = findGs1Ai(data.first(aiLength));
        if (!rule)
            return {};
        --aiLength;
        const QStringView rest = data.mid(aiLength);
        qsizetype length = rule->fixedLength ? qsizetype(rule->maxLength) : rest.indexOf(kGs);
        if (length < 0)
            length = rest.size();
        if (length > rest.size())
            return {};
        elements.push_back({data.first(aiLength).toString(), rest.first(length).toString()});
        data = rest.mid(length);
        if (data.startsWith(kGs))
            data = data.mid(1);
    }
    return elements.empty() ? QString() : gs1Text(elements);
}

// Whether `read` is exactly `e`'s data: a GS1 symbol element by element, others as text.
bool readsAsExpected(const ExpectedBarcode& e, const QStringList& read) {
    if (read.size() != 1)
        return false;
    if (gs1Symbol(e.symbology))
        return gs1TextOfDecoded(read.front()) == e.data;
    return read.front() == e.data;
}

// Where a barcode's box lies on the label's raster at `dpmm`, cut to the label.
QRect boxOnRaster(const QRectF& mm, double dpmm, const QRect& label) {
    return QRect(QPoint(int(std::floor(mm.left() * dpmm)), int(std::floor(mm.top() * dpmm))),
                 QPoint(int(std::ceil(mm.right() * dpmm)) - 1,
                        int(std::ceil(mm.bottom() * dpmm)) - 1))
        .intersected(label);
}

} // namespace

std::vector<ExpectedBarcode> expectedBarcodes(const Template& t, const Values& values) {
    std::vector<ExpectedBarcode> out;
    for (const auto& o : t.objects) {
        const auto* b = o.as<BarcodeData>();
        if (!b || !o.visible)
            continue;
        QString data;
        for (const auto& piece : splitFields(b->data)) {
            if (!piece.isField) {
                data += piece.text;
                continue;
            }
            const Parameter* p = t.parameter(piece.text);
            const auto it = values.constFind(piece.text);
            if (p && it != values.cend() && !it->isEmpty())
                data += formatValue(*p, *it);
        }
        if (data.isEmpty())
            continue;
        if (b->symbology == Symbology::Ean13)
            data = withEanCheckDigit(data);
        // A GS1 symbol reads back as its elements, a check digit computed for the user
        // included. Data that fails the check was refused before it printed.
        if (const auto symbol = gs1Symbol(b->symbology)) {
            const auto checked = checkGs1(data, *symbol, Gs1Pairing::Skip);
            if (const auto* gs1 = std::get_if<Gs1Data>(&checked))
                data = gs1Text(gs1->elements);
        }
        out.push_back(
            {o.name, b->symbology, data, QRectF(o.x, o.y, o.width, o.height), o.rotation});
    }
    return out;
}

QString Mismatch::message() const {
    QStringList quoted;
    for (const auto& r : read)
        quoted << quoteForMessage(r);
    if (quoted.isEmpty())
        return Tr::tr("barcode \"%1\": wanted %2, read nothing")
            .arg(object, quoteForMessage(wanted));
    return Tr::tr("barcode \"%1\": wanted %2, read %3")
        .arg(object, quoteForMessage(wanted), quoted.join(Tr::tr(" and ")));
}

struct BarcodeReader::Impl {
    struct ScannerDeleter {
        void operator()(zbar::zbar_image_scanner_t* s) const {
            zbar::zbar_image_scanner_destroy(s);
        }
    };
    using Scanner = std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter>;
    // One scanner per symbology, each looking for that one only: faster, and a symbol is
    // never taken for another kind.
    std::vector<std::pair<zbar::zbar_symbol_type_t, Scanner>> scanners;

    zbar::zbar_image_scanner_t* scanner(zbar::zbar_symbol_type_t type) {
        for (auto& [t, s] : scanners)
            if (t == type)
                return s.get();
        Scanner s(zbar::zbar_image_scanner_create());
        zbar::zbar_image_scanner_set_config(s.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        zbar::zbar_image_scanner_set_config(s.get(), type, zbar::ZBAR_CFG_ENABLE, 1);
        scanners.emplace_back(type, std::move(s));
        return scanners.back().second.get();
    }

    // Scans every row, and every column too when `columns` is set.
    QStringList zbarRead(const Gray& gray, zbar::zbar_symbol_type_t type, bool columns) {
        zbar::zbar_image_t* image = zbar::zbar_image_create();
        zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image, unsigned(gray.width), unsigned(gray.height));
        zbar::zbar_image_set_data(image, gray.pixels.constData(),
                                  static_cast<unsigned long>(gray.pixels.size()), nullptr);
        zbar::zbar_image_scanner_t* scan = scanner(type);
        zbar::zbar_image_scanner_set_config(scan, zbar::ZBAR_NONE, zbar::ZBAR_CFG_Y_DENSITY, 1);
        zbar::zbar_image_scanner_set_config(scan, zbar::ZBAR_NONE, zbar::ZBAR_CFG_X_DENSITY,
                                            columns ? 1 : 0);
        QStringList out;
        if (zbar::zbar_scan_image(scan, image) > 0)
            for (auto s = zbar::zbar_image_first_symbol(image); s; s = zbar::zbar_symbol_next(s)) {
                const QString text = bytesToText(zbar::zbar_symbol_get_data(s),
                                                 qsizetype(zbar::zbar_symbol_get_data_length(s)));
                if (!out.contains(text))
                    out << text;
            }
        zbar::zbar_image_destroy(image);
        return out;
    }

    // The first Data Matrix found: searching on for more would cost as much again, and a box
    // holds one symbol.
    static QStringList dmtxRead(Gray& gray, bool gs1) {
        QStringList out;
        DmtxImage* image = dmtxImageCreate(reinterpret_cast<unsigned char*>(gray.pixels.data()),
                                           gray.width, gray.height, DmtxPack8bppK);
        if (!image)
            return out;
        dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
        DmtxDecode* dec = dmtxDecodeCreate(image, 1);
        // libdmtx drops FNC1 unless told what to hand it on as: without it, where a GS1
        // element of variable length ends would be lost.
        if (dec && gs1)
            dmtxDecodeSetProp(dec, DmtxPropFnc1, 0x1D);
        // No time limit: a busy machine must not turn a good symbol into "read nothing".
        while (dec && out.isEmpty()) {
            DmtxRegion* region = dmtxRegionFindNext(dec, nullptr);
            if (!region)
                break;
            if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, region, DmtxUndefined)) {
                const char* bytes = reinterpret_cast<const char*>(msg->output);
                int size = msg->outputIdx;
                // libdmtx hands a leading ECI designator (codeword 241 and the ECI's number + 1)
                // on as one byte holding the number; the encoder writes ECI 26 (UTF-8) before
                // text beyond Latin-1. The text follows it.
                if (msg->codeSize > 1 && msg->code[0] == 241 && msg->code[1] < 128 && size > 0 &&
                    uchar(bytes[0]) == msg->code[1] - 1) {
                    ++bytes;
                    --size;
                }
                out << bytesToText(bytes, size);
                dmtxMessageDestroy(&msg);
            }
            dmtxRegionDestroy(&region);
        }
        if (dec)
            dmtxDecodeDestroy(&dec);
        dmtxImageDestroy(&image);
        return out;
    }

    // libdmtx 0.7 lays out and reads the 144 × 144 symbol's ten interleaved blocks its own way,
    // not as ISO/IEC 16022 has them (two of the ten blocks one data codeword shorter): it reads
    // its own 144 × 144 symbols, but not zint's, which zxing-cpp reads, and zxing-cpp not
    // libdmtx's. A Data Matrix libdmtx finds nothing in is read by zxing-cpp, which shares
    // nothing with zint either.
    static QStringList zxingRead(const Gray& gray) {
        const ZXing::ImageView image(reinterpret_cast<const uint8_t*>(gray.pixels.constData()),
                                     gray.width, gray.height, ZXing::ImageFormat::Lum);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
        const ZXing::Result r = ZXing::ReadBarcode(image, hints);
        if (!r.isValid())
            return {};
        return {bytesToText(reinterpret_cast<const char*>(r.bytes().data()),
                            qsizetype(r.bytes().size()))};
    }

    QStringList read(Gray gray, Symbology symbology, bool columns) {
        if (symbology == Symbology::DataMatrix || symbology == Symbology::Gs1DataMatrix) {
            const QStringList read = dmtxRead(gray, symbology == Symbology::Gs1DataMatrix);
            return read.isEmpty() ? zxingRead(gray) : read;
        }
        return zbarRead(gray, zbarType(symbology), columns);
    }

    // What the decoders read in `box` of a label's raster: a matrix code from the whole box,
    // a linear one along its scan lines.
    QStringList readBox(const MonoRaster& label, const QRect& box, const ExpectedBarcode& e);
};

BarcodeReader::BarcodeReader()
    : d(std::make_unique<Impl>()) {}
BarcodeReader::~BarcodeReader() = default;

QStringList BarcodeReader::read(const QImage& image, Symbology symbology) {
    return d->read(grayOf(image), symbology, true);
}

QStringList BarcodeReader::Impl::readBox(const MonoRaster& label, const QRect& box,
                                         const ExpectedBarcode& e) {
    if (box.isEmpty())
        return {};
    if (isMatrix(e.symbology))
        return read(grayOf(label, box), e.symbology, true);
    const bool upright = e.rotation == 0 || e.rotation == 180;
    const int step = std::max(1, int(std::lround(kScanLineGapMm * label.dpi() / 25.4)));
    return read(scanLines(label, box, upright, step), e.symbology, false);
}

std::optional<Mismatch> BarcodeReader::check(const Page& page, double dpi,
                                             const std::vector<ExpectedBarcode>& expected) {
    const double dpmm = dpi / 25.4;
    // The whole label's raster, as rasterizeMono makes it; only each box of it is made.
    const QRect label(0, 0, std::max(1, int(std::lround(page.size.width() * dpmm))),
                      std::max(1, int(std::lround(page.size.height() * dpmm))));
    for (const auto& e : expected) {
        const QRect box = boxOnRaster(e.box, dpmm, label);
        QStringList read;
        if (!box.isEmpty()) {
            const MonoRaster part = rasterizeMono(page, dpi, nullptr, box);
            if (!part.isNull())
                read = d->readBox(part, QRect(QPoint(0, 0), box.size()), e);
        }
        if (!readsAsExpected(e, read))
            return Mismatch{e.object, e.data, read};
    }
    return std::nullopt;
}

std::optional<Mismatch> BarcodeReader::check(const MonoRaster& label,
                                             const std::vector<ExpectedBarcode>& expected) {
    const QRect whole(0, 0, label.width(), label.height());
    for (const auto& e : expected) {
        const QStringList read =
            d->readBox(label, boxOnRaster(e.box, label.dpi() / 25.4, whole), e);
        if (!readsAsExpected(e, read))
            return Mismatch{e.object, e.data, read};
    }
    return std::nullopt;
}

} // namespace tessreport::verify
