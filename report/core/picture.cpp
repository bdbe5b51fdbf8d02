#include "picture.h"
#include "translate.h"

#include "limits.h"

#include <QBuffer>
#include <QImageReader>
#include <QSvgRenderer>

namespace tessreport {
namespace {

// Judged once per template, so a label's PNG can be written with the fewest bits that hold it.
Tone toneOf(const QImage& image) {
    if (!image.allGray())
        return Tone::Colour;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = row[x];
            const bool transparent = qAlpha(c) == 0;
            const bool opaqueBlackOrWhite =
                qAlpha(c) == 255 && (qGray(c) == 0 || (qRed(c) & qGreen(c) & qBlue(c)) == 255);
            if (!transparent && !opaqueBlackOrWhite)
                return Tone::Grey;
        }
    }
    return Tone::Mono;
}

} // namespace

QString pictureSizeProblem(QSize size) {
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.width() <= limits::kMaxImageSide && size.height() <= limits::kMaxImageSide &&
        pixels <= limits::kMaxImagePixels)
        return {};
    return Tr::tr("the picture is %1 × %2 pixels; a label takes at most %3 × %3 and %4 "
                  "megapixels")
        .arg(size.width())
        .arg(size.height())
        .arg(limits::kMaxImageSide)
        .arg(limits::kMaxImagePixels / 1'000'000);
}

std::variant<Picture, Refusal> decodePicture(const ImageData& d) {
    const auto refuse = [](const QString& why) { return Refusal{ProblemKind::Image, why}; };
    Picture pic;
    if (d.format == ImageFormat::Svg) {
        auto svg = std::make_shared<QSvgRenderer>(d.data);
        if (!svg->isValid())
            return refuse(Tr::tr("the picture is not a readable SVG image"));
        pic.natural = svg->defaultSize();
        pic.svg = std::move(svg);
        return pic;
    }
    QByteArray bytes = d.data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The stated format only: PNG bytes are never guessed to be something else.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return refuse(Tr::tr("the picture is not a readable PNG image"));
    const QSize size = reader.size();
    if (!size.isValid())
        return refuse(Tr::tr("the picture is not a readable PNG image"));
    if (const QString why = pictureSizeProblem(size); !why.isEmpty())
        return refuse(why);
    auto image = std::make_shared<QImage>();
    if (!reader.read(image.get()) || image->isNull() || image->size() != size)
        return refuse(Tr::tr("the PNG image is damaged (%1)").arg(reader.errorString()));
    pic.natural = image->size();
    pic.tone = toneOf(*image);
    pic.image = std::move(image);
    return pic;
}

} // namespace tessreport
