// Reads back what a raw printer job draws, written from the languages' published descriptions
// and nothing of the encoder: ZPL II's ^GF graphic fields (hex A, B64 and Z64 data, with the
// ZB64 CRC checked) and TSPL's BITMAP. The result is the printer's whole label as an image,
// white where nothing printed.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace label_decoder {

struct Decoded {
    std::vector<QImage> labels; // one per label of the job, Format_Mono-like: black = printed
    QString error;              // why the job could not be read
    // Settings seen, for checks: the last value of each.
    int printWidth = -1, labelLength = -1, darkness = -1, speed = -1, copies = -1;
    QByteArray sensing; // "Y", "M", "N" (ZPL ^MN) or "GAP", "BLINE" (TSPL)
};

Decoded decodeZpl(const QByteArray& job);
// `dpi` turns SIZE's millimetres into dots.
Decoded decodeTspl(const QByteArray& job, int dpi);

// The CRC Zebra's firmware checks (CRC-16/XMODEM) of the given text, computed here on its own
// so a mistake in the encoder's version shows.
quint16 crc16Xmodem(const QByteArray& text);

// Dots that differ between two images of the same size (black = darker than mid-grey); -1 when
// the sizes differ.
qint64 differingDots(const QImage& a, const QImage& b);

} // namespace label_decoder
