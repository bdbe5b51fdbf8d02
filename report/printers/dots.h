// A label as a printer's dots: rows of packed bits, most significant bit first, 1 = black,
// each row `stride` bytes. What the raw printer languages send.
#pragma once

#include "profile.h"

#include <QByteArray>
#include <optional>

namespace tessreport::printers {

struct Dots {
    int width = 0;
    int height = 0;
    qsizetype stride = 0; // bytes per row, at least (width + 7) / 8
    QByteArray bits;

    static Dots blank(int width, int height); // all white, stride (width + 7) / 8
    bool black(int x, int y) const {
        return (uchar(bits[y * stride + (x >> 3)]) >> (7 - (x & 7))) & 1;
    }
    void setBlack(int x, int y) { bits[y * stride + (x >> 3)] |= char(0x80 >> (x & 7)); }
    const uchar* row(int y) const {
        return reinterpret_cast<const uchar*>(bits.constData()) + y * stride;
    }
    // The same dots in rows of exactly (width + 7) / 8 bytes, bits past the width white.
    Dots packed() const;
    bool operator==(const Dots&) const = default;
};

// The label's dots as the printer takes them: turned 90° clockwise when the media says the
// label runs along the feed, moved by the profile's offset in whole dots, on a raster of the
// media's width and length. Nothing black may fall off the media: then nullopt and *error
// says which edge and by how many millimetres.
std::optional<Dots> placeOnMedia(const Dots& label, const PrinterProfile& profile,
                                 QString* error = nullptr);

} // namespace tessreport::printers
