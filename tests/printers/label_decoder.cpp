#include "label_decoder.h"

#include <QPainter>
#include <QRegularExpression>
#include <zlib.h>

namespace label_decoder {

namespace {

QImage whiteLabel(int w, int h) {
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Rows of `bytesPerRow` bytes, MSB first; `blackBit` is the bit value that prints.
void drawBits(QImage& img, int x0, int y0, const QByteArray& bits, int bytesPerRow, int rows,
              int blackBit) {
    for (int y = 0; y < rows; ++y)
        for (int xb = 0; xb < bytesPerRow; ++xb) {
            const uchar b = uchar(bits[y * bytesPerRow + xb]);
            for (int bit = 0; bit < 8; ++bit) {
                const int v = (b >> (7 - bit)) & 1;
                const int x = x0 + xb * 8 + bit, yy = y0 + y;
                if (v == blackBit && x >= 0 && yy >= 0 && x < img.width() && yy < img.height())
                    img.setPixel(x, yy, qRgb(0, 0, 0));
            }
        }
}

QByteArray inflate(const QByteArray& z, qsizetype expected, QString* error) {
    QByteArray out(expected, '\0');
    uLongf len = uLongf(expected);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                              reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size()));
    if (rc != Z_OK || qsizetype(len) != expected) {
        *error = QStringLiteral("zlib data does not inflate to %1 bytes (rc %2, %3)")
                     .arg(expected)
                     .arg(rc)
                     .arg(len);
        return {};
    }
    return out;
}

} // namespace

quint16 crc16Xmodem(const QByteArray& text) {
    quint16 crc = 0;
    for (const char c : text)
        for (int i = 7; i >= 0; --i) {
            const bool bit = ((uchar(c) >> i) & 1) ^ ((crc >> 15) & 1);
            crc = quint16(crc << 1);
            if (bit)
                crc ^= 0x1021;
        }
    return crc;
}

Decoded decodeZpl(const QByteArray& job) {
    Decoded d;
    // Commands start with ^ or ~; a format runs from ^XA to ^XZ.
    int lhX = 0, lhY = 0, foX = 0, foY = 0;
    QImage current;
    bool inFormat = false;
    std::vector<std::pair<QByteArray, QByteArray>> pendingFields; // none kept: drawn at once
    qsizetype i = 0;
    const auto number = [](const QByteArray& s, int fallback) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    while (i < job.size()) {
        const char c = job[i];
        if (c != '^' && c != '~') {
            ++i;
            continue;
        }
        const QByteArray cmd = job.mid(i + 1, 2).toUpper();
        // Parameters run to the next command character.
        qsizetype end = i + 3;
        if (cmd == "GF") {
            // ^GFa,b,c,d,data: the data may hold no ^ or ~ (base64 and hex never do).
            while (end < job.size() && job[end] != '^' && job[end] != '~')
                ++end;
        } else {
            while (end < job.size() && job[end] != '^' && job[end] != '~')
                ++end;
        }
        const QByteArray params = job.mid(i + 3, end - i - 3).trimmed();
        const QList<QByteArray> parts = params.split(',');
        if (cmd == "XA") {
            inFormat = true;
            lhX = lhY = foX = foY = 0;
            current = QImage();
        } else if (cmd == "SD") {
            d.darkness = number(params, -1);
        } else if (cmd == "MN") {
            d.sensing = params.left(1);
        } else if (cmd == "PW") {
            d.printWidth = number(params, -1);
        } else if (cmd == "LL") {
            d.labelLength = number(params, -1);
        } else if (cmd == "LH") {
            lhX = number(parts.value(0), 0);
            lhY = number(parts.value(1), 0);
        } else if (cmd == "PR") {
            d.speed = number(parts.value(0), -1);
        } else if (cmd == "PQ") {
            d.copies = number(parts.value(0), -1);
        } else if (cmd == "FO") {
            foX = number(parts.value(0), 0);
            foY = number(parts.value(1), 0);
        } else if (cmd == "GF") {
            if (!inFormat) {
                d.error = QStringLiteral("^GF outside ^XA..^XZ");
                return d;
            }
            if (current.isNull())
                current = whiteLabel(d.printWidth, d.labelLength);
            const QByteArray type = parts.value(0).trimmed().toUpper();
            const int binaryBytes = number(parts.value(1), -1);
            const int total = number(parts.value(2), -1);
            const int perRow = number(parts.value(3), -1);
            // The data is everything after the fourth comma.
            qsizetype commas = 0, at = 0;
            while (at < params.size() && commas < 4)
                if (params[at++] == ',')
                    ++commas;
            QByteArray data = params.mid(at);
            data.replace('\n', "").replace('\r', "");
            if (type != "A" || total <= 0 || perRow <= 0 || total % perRow != 0 ||
                binaryBytes != total) {
                d.error = QStringLiteral("^GF parameters %1 not understood")
                              .arg(QString::fromLatin1(params.left(40)));
                return d;
            }
            QByteArray bits;
            if (data.startsWith(":Z64:") || data.startsWith(":B64:")) {
                const qsizetype crcAt = data.lastIndexOf(':');
                const QByteArray b64 = data.mid(5, crcAt - 5);
                const QByteArray crc = data.mid(crcAt + 1);
                bool ok = false;
                if (crc.size() != 4 || crc.toUShort(&ok, 16) != crc16Xmodem(b64) || !ok) {
                    d.error = QStringLiteral("ZB64 CRC %1 does not match the data's %2")
                                  .arg(QString::fromLatin1(crc))
                                  .arg(crc16Xmodem(b64), 4, 16, QChar(u'0'));
                    return d;
                }
                const auto raw =
                    QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
                if (!raw) {
                    d.error = QStringLiteral("the graphic's base64 does not decode");
                    return d;
                }
                bits = data.startsWith(":Z64:") ? inflate(*raw, total, &d.error) : *raw;
                if (!d.error.isEmpty())
                    return d;
            } else {
                bits = QByteArray::fromHex(data); // plain ASCII hex, no compression shorthand
            }
            if (bits.size() != total) {
                d.error = QStringLiteral("the graphic holds %1 bytes, not %2")
                              .arg(bits.size())
                              .arg(total);
                return d;
            }
            drawBits(current, lhX + foX, lhY + foY, bits, perRow, total / perRow, 1);
        } else if (cmd == "XZ") {
            if (current.isNull())
                current = whiteLabel(d.printWidth, d.labelLength);
            d.labels.push_back(current);
            inFormat = false;
        }
        i = end;
    }
    if (inFormat)
        d.error = QStringLiteral("a format without ^XZ");
    return d;
}

Decoded decodeTspl(const QByteArray& job, int dpi) {
    Decoded d;
    QImage current;
    int width = 0, height = 0;
    qsizetype i = 0;
    const auto mmToDots = [dpi](const QByteArray& s) {
        const QByteArray t = s.trimmed().replace("mm", "").trimmed();
        return int(std::lround(t.toDouble() * dpi / 25.4));
    };
    while (i < job.size()) {
        qsizetype eol = job.indexOf('\n', i);
        if (eol < 0)
            eol = job.size();
        QByteArray line = job.mid(i, eol - i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype space = line.indexOf(' ');
        const QByteArray cmd = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray params = space < 0 ? QByteArray() : line.mid(space + 1);
        const QList<QByteArray> parts = params.split(',');
        qsizetype next = eol + 1;
        if (cmd == "SIZE") {
            width = mmToDots(parts.value(0));
            height = mmToDots(parts.value(1));
            d.printWidth = width;
            d.labelLength = height;
        } else if (cmd == "GAP" || cmd == "BLINE") {
            d.sensing = cmd;
        } else if (cmd == "DENSITY") {
            d.darkness = params.trimmed().toInt();
        } else if (cmd == "SPEED") {
            d.speed = params.trimmed().toInt();
        } else if (cmd == "CLS") {
            current = whiteLabel(width, height);
        } else if (cmd == "BITMAP") {
            // BITMAP x,y,width in bytes,height in dots,mode,data: the data is binary and may
            // hold line breaks, so it is taken by count from after the fifth comma.
            qsizetype at = i + space + 1, commas = 0;
            while (at < job.size() && commas < 5)
                if (job[at++] == ',')
                    ++commas;
            const QList<QByteArray> head = job.mid(i + space + 1, at - i - space - 2).split(',');
            const int x = head.value(0).trimmed().toInt();
            const int y = head.value(1).trimmed().toInt();
            const int perRow = head.value(2).trimmed().toInt();
            const int rows = head.value(3).trimmed().toInt();
            const qsizetype n = qsizetype(perRow) * rows;
            if (current.isNull() || perRow <= 0 || rows <= 0 || at + n > job.size()) {
                d.error = QStringLiteral("BITMAP without CLS, or its data is cut short");
                return d;
            }
            // TSPL prints a dot for a 0 bit.
            drawBits(current, x, y, job.mid(at, n), perRow, rows, 0);
            next = at + n;
            // The line break after the data.
            while (next < job.size() && (job[next] == '\r' || job[next] == '\n'))
                ++next;
        } else if (cmd == "PRINT") {
            d.copies = parts.value(1).trimmed().toInt();
            if (current.isNull())
                current = whiteLabel(width, height);
            d.labels.push_back(current);
        }
        i = next;
    }
    return d;
}

qint64 differingDots(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (qGray(a.pixel(x, y)) < 128) != (qGray(b.pixel(x, y)) < 128);
    return n;
}

} // namespace label_decoder
