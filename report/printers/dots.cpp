#include "dots.h"
#include "core/translate.h"

#include <algorithm>
#include <bit>

namespace tessreport::printers {

namespace {

// Mask of the bits of a row's last byte that lie inside `width`.
uchar lastByteMask(int width) {
    const int used = width & 7;
    return used == 0 ? 0xFF : uchar(0xFF << (8 - used));
}

Dots turnedClockwise(const Dots& d) {
    Dots out = Dots::blank(d.height, d.width);
    for (int y = 0; y < d.height; ++y) {
        const uchar* r = d.row(y);
        for (int xb = 0; xb < (d.width + 7) / 8; ++xb) {
            if (!r[xb])
                continue;
            for (int bit = 0; bit < 8 && xb * 8 + bit < d.width; ++bit)
                if (r[xb] & (0x80 >> bit))
                    out.setBlack(d.height - 1 - y, xb * 8 + bit);
        }
    }
    return out;
}

// The smallest box holding every black dot; false when all are white.
bool blackBounds(const Dots& d, int* left, int* top, int* right, int* bottom) {
    *left = d.width;
    *right = -1;
    *top = -1;
    *bottom = -1;
    const int bytes = (d.width + 7) / 8;
    for (int y = 0; y < d.height; ++y) {
        const uchar* r = d.row(y);
        for (int xb = 0; xb < bytes; ++xb) {
            const uchar b = xb == bytes - 1 ? uchar(r[xb] & lastByteMask(d.width)) : r[xb];
            if (!b)
                continue;
            if (*top < 0)
                *top = y;
            *bottom = y;
            *left = std::min(*left, xb * 8 + std::countl_zero(b));
            *right = std::max(*right, xb * 8 + 7 - std::countr_zero(b));
        }
    }
    return *top >= 0;
}

} // namespace

Dots Dots::blank(int width, int height) {
    Dots d;
    d.width = width;
    d.height = height;
    d.stride = (width + 7) / 8;
    d.bits = QByteArray(d.stride * height, '\0');
    return d;
}

Dots Dots::packed() const {
    Dots out = blank(width, height);
    if (width == 0)
        return out;
    for (int y = 0; y < height; ++y) {
        uchar* to = reinterpret_cast<uchar*>(out.bits.data()) + y * out.stride;
        std::copy_n(row(y), out.stride, to);
        to[out.stride - 1] &= lastByteMask(width);
    }
    return out;
}

std::optional<Dots> placeOnMedia(const Dots& label, const PrinterProfile& p, QString* error) {
    const Dots source = p.media.rotated ? turnedClockwise(label) : label;
    const int mediaW = p.media.widthMm > 0 ? mmToDots(p.media.widthMm, p.dpi) : source.width;
    const int mediaL = p.media.lengthMm > 0 ? mmToDots(p.media.lengthMm, p.dpi) : source.height;
    const int dx = p.offsetXDots();
    const int dy = p.offsetYDots();
    int left, top, right, bottom;
    if (blackBounds(source, &left, &top, &right, &bottom)) {
        const auto mm = [&](int dots) { return QString::number(dots * 25.4 / p.dpi, 'f', 1); };
        QString edge;
        if (left + dx < 0)
            edge = Tr::tr("left edge by %1 mm").arg(mm(-(left + dx)));
        else if (top + dy < 0)
            edge = Tr::tr("top edge by %1 mm").arg(mm(-(top + dy)));
        else if (right + dx >= mediaW)
            edge = Tr::tr("right edge by %1 mm").arg(mm(right + dx - mediaW + 1));
        else if (bottom + dy >= mediaL)
            edge = Tr::tr("bottom edge by %1 mm").arg(mm(bottom + dy - mediaL + 1));
        if (!edge.isEmpty()) {
            if (error)
                *error = Tr::tr("%1: the label with its offset (%2, %3 mm) on media of "
                                "%4 × %5 mm goes over the %6")
                             .arg(p.describe())
                             .arg(p.offsetXMm)
                             .arg(p.offsetYMm)
                             .arg(mm(mediaW), mm(mediaL), edge);
            return std::nullopt;
        }
    }
    Dots out = Dots::blank(mediaW, mediaL);
    const int srcBytes = (source.width + 7) / 8;
    for (int y = 0; y < source.height; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= mediaL)
            continue; // white: checked above
        const uchar* r = source.row(y);
        uchar* to = reinterpret_cast<uchar*>(out.bits.data()) + ty * out.stride;
        for (int xb = 0; xb < srcBytes; ++xb) {
            uchar b = r[xb];
            if (xb == srcBytes - 1)
                b &= lastByteMask(source.width);
            if (!b)
                continue;
            // A source byte lands across at most two bytes of the row; dots off the media are
            // white (checked above).
            const int pos = xb * 8 + dx;
            const int shift = ((pos % 8) + 8) % 8;
            const int first = (pos - shift) / 8;
            if (first >= 0 && first < out.stride)
                to[first] |= uchar(b >> shift);
            if (shift && first + 1 >= 0 && first + 1 < out.stride)
                to[first + 1] |= uchar(b << (8 - shift));
        }
        if (out.stride > 0)
            to[out.stride - 1] &= lastByteMask(mediaW);
    }
    return out;
}

} // namespace tessreport::printers
