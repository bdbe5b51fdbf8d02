#include "image_file.h"

#include "core/picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

namespace tessreport {

bool readImageFile(const QString& path, ImageData& out, QSizeF* naturalMm, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QObject::tr("无法打开图片文件 %1：%2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgRenderer svg(bytes);
        if (!svg.isValid()) {
            if (error)
                *error = QObject::tr("不是可读的 SVG 图片：%1").arg(path);
            return false;
        }
        out.format = ImageFormat::Svg;
        out.data = bytes;
        if (naturalMm)
            *naturalMm = QSizeF(svg.defaultSize()) * 25.4 / 96.0;
        return true;
    }
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // Judged from the header, before a picture too large for a label is unpacked.
    if (const QString why = pictureSizeProblem(reader.size()); !why.isEmpty()) {
        if (error)
            *error = QObject::tr("图片太大：%1（%2）").arg(path, why);
        return false;
    }
    QImage img;
    if (!reader.read(&img)) {
        if (error)
            *error = QObject::tr("不是可读的图片：%1").arg(path);
        return false;
    }
    out.format = ImageFormat::Png;
    if (bytes.startsWith("\x89PNG")) {
        out.data = bytes;
    } else {
        QBuffer buf(&out.data);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    if (naturalMm) {
        const double dpmX = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() / 1000.0 : 96 / 25.4;
        const double dpmY = img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() / 1000.0 : 96 / 25.4;
        *naturalMm = QSizeF(img.width() / dpmX, img.height() / dpmY);
    }
    return true;
}

} // namespace tessreport
