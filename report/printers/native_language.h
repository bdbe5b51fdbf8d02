// The raw printer languages: one label's dots (already placed on the media, dots.h) as a
// self-contained ZPL II or TSPL job. Chinese text is part of the dots, so no printer font is
// needed.
#pragma once

#include "dots.h"
#include "profile.h"

#include <QByteArray>

namespace tessreport::printers {

// ^XA ... ^XZ with the dots as one ^GF graphic field in Z64 (zlib, base64, CRC-16), the media
// (^PW, ^LL, ^MN), home at 0,0 (^LH: the offset is already in the dots), darkness (~SD) and
// speed (^PR) when the profile sets them, and `copies` (^PQ).
QByteArray zplLabel(const Dots& media, const PrinterProfile& profile, int copies = 1);
// SIZE, GAP or BLINE, DENSITY, SPEED, REFERENCE 0,0, CLS, BITMAP (raw bytes), PRINT 1,copies.
QByteArray tsplLabel(const Dots& media, const PrinterProfile& profile, int copies = 1);
// The one of the two the profile speaks.
QByteArray nativeLabel(const Dots& media, const PrinterProfile& profile, int copies = 1);

// The ZB64 check: CRC-16/CCITT (polynomial 0x1021, initial 0, not reflected, as Zebra's
// firmware computes it) over the base64 text, as four hex digits.
QByteArray zplCrc(const QByteArray& base64);
// The Z64 form of raw bytes: ":Z64:<base64 of zlib data>:<crc>".
QByteArray z64(const QByteArray& raw);

// The file suffix that names the language: "zpl", "tspl".
QString fileSuffix(Language language);

} // namespace tessreport::printers
