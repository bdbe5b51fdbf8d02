#include "barcode.h"
#include "translate.h"

#include "gs1.h"
#include "limits.h"
#include "values.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <zint.h>

namespace tessreport {
namespace {

int zintSymbology(Symbology s) {
    switch (s) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::Ean13:
        return BARCODE_EANX;
    case Symbology::QrCode:
        return BARCODE_QRCODE;
    case Symbology::DataMatrix:
        return BARCODE_DATAMATRIX;
    case Symbology::Code39:
        return BARCODE_CODE39;
    case Symbology::Gs1_128:
        return BARCODE_GS1_128;
    case Symbology::Gs1DataMatrix:
        return BARCODE_DATAMATRIX;
    case Symbology::Gs1QrCode:
        return BARCODE_QRCODE;
    }
    return BARCODE_CODE128;
}

QString symbologyName(Symbology s) {
    switch (s) {
    case Symbology::Code128:
        return QStringLiteral("Code 128");
    case Symbology::Ean13:
        return QStringLiteral("EAN-13");
    case Symbology::QrCode:
        return QStringLiteral("QR code");
    case Symbology::DataMatrix:
        return QStringLiteral("Data Matrix");
    case Symbology::Code39:
        return QStringLiteral("Code 39");
    case Symbology::Gs1_128:
        return QStringLiteral("GS1-128");
    case Symbology::Gs1DataMatrix:
        return QStringLiteral("GS1 Data Matrix");
    case Symbology::Gs1QrCode:
        return QStringLiteral("GS1 QR code");
    }
    return {};
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// zint's vector output uses two units per module at scale 1.
constexpr double kUnitsPerModule = 2.0;

bool isAscii(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The character at UTF-16 index `at` and its position, counted in characters (a character
// beyond U+FFFF is one, not two) from the start of the data; `before` characters of the data
// come before `data`.
QString describeChar(QStringView data, qsizetype at, qsizetype before) {
    const char32_t c = QChar::isHighSurrogate(data[at].unicode()) && at + 1 < data.size()
                           ? QChar::surrogateToUcs4(data[at], data[at + 1])
                           : char32_t(data[at].unicode());
    const QString shown = c >= 0x20 && c != 0x7F ? QString::fromUcs4(&c, 1) : QString();
    qsizetype position = before + 1;
    for (qsizetype i = 0; i < at; ++i)
        if (!(data[i].isHighSurrogate() && i + 1 < data.size() && data[i + 1].isLowSurrogate()))
            ++position;
    return Tr::tr("%1U+%2 at character %3")
        .arg(shown.isEmpty() ? QString() : QStringLiteral("\"%1\" ").arg(shown))
        .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'))
        .arg(position);
}

QString fmt(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

bool isMatrix(Symbology s) {
    return s == Symbology::QrCode || s == Symbology::DataMatrix || s == Symbology::Gs1DataMatrix ||
           s == Symbology::Gs1QrCode;
}

std::optional<Gs1Symbol> gs1Symbol(Symbology s) {
    switch (s) {
    case Symbology::Gs1_128:
        return Gs1Symbol::Gs1_128;
    case Symbology::Gs1DataMatrix:
        return Gs1Symbol::DataMatrix;
    case Symbology::Gs1QrCode:
        return Gs1Symbol::QrCode;
    case Symbology::Code128:
    case Symbology::Ean13:
    case Symbology::QrCode:
    case Symbology::DataMatrix:
    case Symbology::Code39:
        break;
    }
    return std::nullopt;
}

QString barcodeCharsetProblem(Symbology s, QStringView data, bool whole, qsizetype before) {
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char16_t c = data[i].unicode();
        const bool lone =
            QChar::isSurrogate(c) && !(QChar::isHighSurrogate(c) && i + 1 < data.size() &&
                                       QChar::isLowSurrogate(data[i + 1].unicode()));
        if (lone)
            return Tr::tr("the data holds a broken character (%1)")
                .arg(describeChar(data, i, before));
        if (QChar::isHighSurrogate(c))
            ++i;
    }
    const auto firstBad = [&](auto allowed) -> qsizetype {
        for (qsizetype i = 0; i < data.size(); ++i)
            if (!allowed(data[i].unicode()))
                return i;
        return -1;
    };
    switch (s) {
    case Symbology::Code128: {
        // Code 128 also has an extended mode for Latin-1, but scanners (zbar among them) read
        // it back as other characters, so only ASCII is printed.
        const qsizetype bad = firstBad([](char16_t c) { return c >= 1 && c < 0x80; });
        if (bad >= 0)
            return Tr::tr("Code 128 holds ASCII characters only; %1 is not one")
                .arg(describeChar(data, bad, before));
        break;
    }
    case Symbology::Code39: {
        // The encoder would turn lower case into capitals.
        const qsizetype bad = firstBad([](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                   QStringView(u" -.$/+%").contains(QChar(c));
        });
        if (bad >= 0)
            return Tr::tr("Code 39 holds 0-9, A-Z, space and \"-.$/+%\" only; %1 is not "
                          "one")
                .arg(describeChar(data, bad, before));
        break;
    }
    case Symbology::Ean13: {
        // The encoder would make an EAN-8 of 7 or 8 digits and pad shorter data with zeros.
        const qsizetype bad = firstBad([](char16_t c) { return c >= u'0' && c <= u'9'; });
        if (bad >= 0)
            return Tr::tr("EAN-13 holds digits only; %1 is not one")
                .arg(describeChar(data, bad, before));
        if (whole && data.size() != 12 && data.size() != 13)
            return Tr::tr("EAN-13 needs 12 digits (or 13 with the check digit), not %1")
                .arg(data.size());
        break;
    }
    case Symbology::QrCode:
    case Symbology::DataMatrix:
        break; // any text, as UTF-8
    case Symbology::Gs1_128:
    case Symbology::Gs1DataMatrix:
    case Symbology::Gs1QrCode:
        break; // checkGs1() judges the element string as a whole, once the fields are filled
    }
    return {};
}

std::variant<BarcodeShape, Refusal> layoutBarcode(const BarcodeData& b, const QString& data,
                                                  QSizeF box, double dotsPerMm) {
    const auto refuse = [](ProblemKind k, const QString& why) { return Refusal{k, why}; };
    if (data.size() > limits::kMaxBarcodeChars)
        return refuse(ProblemKind::TooLong,
                      Tr::tr("the data has %1 characters; a barcode holds at most %2")
                          .arg(data.size())
                          .arg(limits::kMaxBarcodeChars));
    if (const QString why = barcodeCharsetProblem(b.symbology, data); !why.isEmpty())
        return refuse(ProblemKind::BarcodeData, why);
    // GS1 data is checked element by element before zint sees it: zint's own checks cover
    // less, and it takes the AIs in square brackets. Pairing rules hold over the whole label,
    // not one symbol.
    const std::optional<Gs1Symbol> gs1 = gs1Symbol(b.symbology);
    std::optional<Gs1Data> gs1Data;
    if (gs1) {
        auto checked = checkGs1(data, *gs1, Gs1Pairing::Skip);
        if (auto* r = std::get_if<Gs1Refusal>(&checked))
            return r->refusal();
        gs1Data = std::get<Gs1Data>(std::move(checked));
    }

    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    sym->symbology = zintSymbology(b.symbology);
    sym->output_options |= BARCODE_QUIET_ZONES;
    sym->show_hrt = b.showText && !isMatrix(b.symbology) ? 1 : 0;
    // A warning (a symbol not to standard, an encoding the reader must guess) is a refusal.
    sym->warn_level = WARN_FAIL_ALL;
    if (gs1)
        sym->input_mode = GS1_MODE;
    if (b.symbology == Symbology::QrCode) {
        sym->input_mode = UNICODE_MODE;
        // Non-ASCII text goes as UTF-8 behind its ECI, so readers need not guess the encoding.
        if (!isAscii(data))
            sym->eci = 26;
    }
    // Data Matrix takes the UTF-8 bytes as they are: its readers (libdmtx among them) hand an
    // ECI on as a character of the data, and return plain bytes unchanged.
    const QByteArray bytes = gs1Data ? gs1Data->zintData().toLatin1() : data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
        static_cast<int>(bytes.size()), 0);
    if (rc >= ZINT_ERROR)
        return refuse(ProblemKind::BarcodeData,
                      Tr::tr("%1 cannot hold %2: %3")
                          .arg(symbologyName(b.symbology), quoteForMessage(data),
                               QString::fromLatin1(sym->errtxt)));
    const zint_vector* v = sym->vector;

    // Module width: the widest whole number of output dots that lets the symbol fit the box.
    const double modulesW = v->width / kUnitsPerModule;
    const double modulesH = v->height / kUnitsPerModule;
    double dots = std::floor(box.width() * dotsPerMm / modulesW + 1e-6);
    if (isMatrix(b.symbology))
        dots = std::min(dots, std::floor(box.height() * dotsPerMm / modulesH + 1e-6));
    const int minDots = isMatrix(b.symbology) ? limits::kMinDotsMatrix : limits::kMinDotsLinear;
    const double minModuleMm =
        std::max(minDots / dotsPerMm, minDots * 25.4 / limits::kModuleFloorDpi);
    const double neededDots = std::ceil(minModuleMm * dotsPerMm - 1e-6);
    if (dots < neededDots) {
        const double dpi = dotsPerMm * 25.4;
        const QString across = isMatrix(b.symbology)
                                   ? QStringLiteral("%1 × %2").arg(modulesW).arg(modulesH)
                                   : QString::number(modulesW);
        const QString needed =
            isMatrix(b.symbology)
                ? QStringLiteral("%1 × %2 mm")
                      .arg(fmt(modulesW * neededDots / dotsPerMm),
                           fmt(modulesH * neededDots / dotsPerMm))
                : Tr::tr("%1 mm wide").arg(fmt(modulesW * neededDots / dotsPerMm));
        const QString fix = Tr::tr("the box must be at least %1, or the data shorter").arg(needed);
        if (dots < 1)
            return refuse(ProblemKind::BarcodeFit,
                          Tr::tr("the symbol (%1 modules with its quiet zones) does not "
                                 "fit a %2 × %3 mm box at %4 dpi even at one dot a "
                                 "module; %5")
                              .arg(across, fmt(box.width()), fmt(box.height()))
                              .arg(dpi, 0, 'g', 4)
                              .arg(fix));
        return refuse(
            ProblemKind::BarcodeModules,
            Tr::tr("%1 modules (with quiet zones) in a %2 × %3 mm box are %4 "
                   "dots (%5 mm) at %6 dpi; a %7 code needs modules of at "
                   "least %8 dots and %9 mm to scan; %10")
                .arg(across, fmt(box.width()), fmt(box.height()))
                .arg(dots)
                .arg(fmt(dots / dotsPerMm))
                .arg(dpi, 0, 'g', 4)
                .arg(isMatrix(b.symbology) ? QStringLiteral("2D") : QStringLiteral("linear"))
                .arg(neededDots)
                .arg(fmt(minModuleMm))
                .arg(fix));
    }
    const double module = dots / dotsPerMm;
    const double sx = module / kUnitsPerModule;

    BarcodeShape shape;
    shape.moduleMm = module;
    // Centre the symbol on whole dots, so every bar edge stays on the dot grid.
    const double width = modulesW * module;
    // GS1's limit for a GS1-128 symbol, quiet zones included: wider ones are not to be read.
    constexpr double kGs1_128MaxWidthMm = 165;
    if (b.symbology == Symbology::Gs1_128 && width > kGs1_128MaxWidthMm + 1e-9)
        return refuse(ProblemKind::BarcodeFit,
                      Tr::tr("the GS1-128 symbol is %1 mm wide with its quiet zones at "
                             "%2 mm a module; GS1 allows at most %3 mm (a narrower box "
                             "or shorter data)")
                          .arg(fmt(width), fmt(module))
                          .arg(kGs1_128MaxWidthMm));
    const double x0 = std::round((box.width() - width) / 2 * dotsPerMm) / dotsPerMm;
    double sy = sx;
    double y0 = 0;
    double textBaseline = 0;
    if (isMatrix(b.symbology)) {
        y0 = std::round((box.height() - modulesH * module) / 2 * dotsPerMm) / dotsPerMm;
        shape.size = QSizeF(width, modulesH * module);
    } else {
        // Linear: bars fill the height left above the human-readable text.
        double barsBottom = 0;
        for (auto r = v->rectangles; r; r = r->next)
            barsBottom = std::max(barsBottom, double(r->y + r->height));
        double textH = 0;
        if (sym->show_hrt) {
            QFont f(b.fontFamily);
            f.setPixelSize(100);
            const QFontMetricsF fm(f);
            const double pxToMm = b.fontSize * 25.4 / 72 / 100;
            textH = (fm.ascent() + fm.descent()) * pxToMm + 0.3;
            textBaseline = box.height() - fm.descent() * pxToMm;
        }
        const double barsH = box.height() - textH;
        if (barsH < limits::kMinBarHeightMm - 1e-9)
            return refuse(
                ProblemKind::BarcodeFit,
                Tr::tr("the bars would be %1 mm tall in a %2 mm box%3; they "
                       "need at least %4 mm (a taller box%5)")
                    .arg(fmt(std::max(0.0, barsH)), fmt(box.height()),
                         sym->show_hrt ? Tr::tr(" above the text") : QString())
                    .arg(limits::kMinBarHeightMm)
                    .arg(sym->show_hrt ? Tr::tr(", a smaller text or no text") : QString()));
        sy = barsBottom > 0 ? barsH / barsBottom : sx;
        shape.size = QSizeF(width, box.height());
    }
    for (auto r = v->rectangles; r; r = r->next)
        shape.bars.emplace_back(x0 + r->x * sx, y0 + r->y * sy, r->width * sx, r->height * sy);
    for (auto h = v->hexagons; h; h = h->next)
        shape.hexagons.push_back({QPointF(x0 + h->x * sx, y0 + h->y * sx), h->diameter * sx});
    for (auto c = v->circles; c; c = c->next) {
        const double d = c->diameter * sx;
        shape.dots.emplace_back(x0 + c->x * sx - d / 2, y0 + c->y * sx - d / 2, d, d);
    }
    for (auto s = v->strings; s; s = s->next)
        shape.texts.push_back({QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length),
                               QPointF(x0 + s->x * sx, textBaseline), s->halign});
    return shape;
}

} // namespace tessreport
