#include "native_language.h"

#include <array>
#include <libdeflate.h>
#include <new>

namespace tessreport::printers {

namespace {

// CRC-16/XMODEM a byte at a time. Neither Qt nor the compression libraries have this variant
// (qChecksum's CCITT starts at 0xFFFF and is reflected); the table is the textbook loop run
// once for each byte value.
constexpr std::array<quint16, 256> kCrcTable = [] {
    std::array<quint16, 256> t{};
    for (int b = 0; b < 256; ++b) {
        quint16 crc = quint16(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        t[std::size_t(b)] = crc;
    }
    return t;
}();

struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    ~Compressor() { libdeflate_free_compressor(c); }
};

} // namespace

QByteArray zplCrc(const QByteArray& base64) {
    quint16 crc = 0;
    for (const char c : base64)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ uchar(c)) & 0xFF]);
    return QByteArray::number(crc, 16).rightJustified(4, '0');
}

QByteArray z64(const QByteArray& raw) {
    // A zlib stream at zlib's default level, made by libdeflate: as small as zlib makes it, in
    // a quarter of the time (the label's whole bitmap is in hand, which is what it is for).
    // Made once a thread: the service and a batch reuse it label after label.
    thread_local Compressor z;
    if (!z.c)
        throw std::bad_alloc();
    QByteArray zlib(qsizetype(libdeflate_zlib_compress_bound(z.c, std::size_t(raw.size()))),
                    Qt::Uninitialized);
    const std::size_t n = libdeflate_zlib_compress(z.c, raw.constData(), std::size_t(raw.size()),
                                                   zlib.data(), std::size_t(zlib.size()));
    zlib.truncate(qsizetype(n));
    const QByteArray b64 = zlib.toBase64();
    return ":Z64:" + b64 + ':' + zplCrc(b64);
}

QByteArray zplLabel(const Dots& media, const PrinterProfile& p, int copies) {
    const Dots d = media.packed();
    const QByteArray total = QByteArray::number(d.stride * d.height);
    QByteArray out;
    out.reserve(d.bits.size() / 4 + 256);
    // ~SD is a control command: it takes effect when received, so it goes before the format.
    if (p.darkness)
        out += "~SD" + QByteArray::number(*p.darkness).rightJustified(2, '0') + '\n';
    out += "^XA\n";
    out += p.media.sensing == Sensing::Gap         ? "^MNY\n"
           : p.media.sensing == Sensing::BlackMark ? "^MNM\n"
                                                   : "^MNN\n";
    out += "^PW" + QByteArray::number(d.width) + '\n';
    out += "^LL" + QByteArray::number(d.height) + '\n';
    // A home stored in the printer would add to the calibration already in the dots.
    out += "^LH0,0\n";
    if (p.speed)
        out += "^PR" + QByteArray::number(*p.speed) + '\n';
    out += "^FO0,0^GFA," + total + ',' + total + ',' + QByteArray::number(d.stride) + ',' +
           z64(d.bits) + "^FS\n";
    out += "^PQ" + QByteArray::number(std::max(1, copies)) + '\n';
    out += "^XZ\n";
    return out;
}

QByteArray tsplLabel(const Dots& media, const PrinterProfile& p, int copies) {
    const Dots d = media.packed();
    const auto mm = [&](int dots) { return QByteArray::number(dots * 25.4 / p.dpi, 'f', 2); };
    QByteArray out;
    out.reserve(d.bits.size() + 256);
    out += "SIZE " + mm(d.width) + " mm," + mm(d.height) + " mm\r\n";
    const QByteArray gap = QByteArray::number(p.media.gapMm, 'f', 2) + " mm,0 mm\r\n";
    out += p.media.sensing == Sensing::Gap         ? "GAP " + gap
           : p.media.sensing == Sensing::BlackMark ? "BLINE " + gap
                                                   : QByteArray("GAP 0 mm,0 mm\r\n");
    if (p.darkness)
        out += "DENSITY " + QByteArray::number(*p.darkness) + "\r\n";
    if (p.speed)
        out += "SPEED " + QByteArray::number(*p.speed) + "\r\n";
    out += "REFERENCE 0,0\r\n";
    out += "CLS\r\n";
    out +=
        "BITMAP 0,0," + QByteArray::number(d.stride) + ',' + QByteArray::number(d.height) + ",0,";
    // TSPL prints a dot for a 0 bit; the white bits past the width become 1, no dot.
    QByteArray inverted = d.bits;
    for (char& c : inverted)
        c = char(~uchar(c));
    out += inverted;
    out += "\r\nPRINT 1," + QByteArray::number(std::max(1, copies)) + "\r\n";
    return out;
}

QByteArray nativeLabel(const Dots& media, const PrinterProfile& p, int copies) {
    return p.language == Language::Tspl ? tsplLabel(media, p, copies) : zplLabel(media, p, copies);
}

QString fileSuffix(Language language) {
    return language == Language::Tspl ? QStringLiteral("tspl") : QStringLiteral("zpl");
}

} // namespace tessreport::printers
