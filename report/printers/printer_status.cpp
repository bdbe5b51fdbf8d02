/*
 * Turns a printer's raw status answer into a PrinterStatus, with no I/O. parseStatus hands ZPL
 * bytes to parseZpl, which walks three strings framed as STX…ETX CR LF, splits each on commas,
 * checks the field count and that every field is digits, then reads the chosen flags and counts.
 * TSPL is decoded from one bit-mapped byte. Every rejection goes through malformed, which fills
 * the caller's error text; an answer cut short yields NeedMore, so the caller reads more bytes and
 * parses again from the start. stopReason and idle then judge the filled status.
 */
#include "printer_status.h"
#include "core/translate.h"

#include <QList>
#include <algorithm>

namespace tessreport::printers {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// Each ~HS string is a few dozen bytes; more without its end is not a status answer.
constexpr qsizetype kLongestString = 128;

// The fields of each ~HS string, and those read from it (their place from 0).
constexpr int kFields[3] = {12, 11, 2};
// Places counted from 0 within a string: PaperOut = 1 is the second field of the first string.
// Error messages add 1 so that fields read as counted from 1.
enum Field1 { PaperOut = 1, Pause = 2, Formats = 4, BufferFull = 5 };
enum Field2 { HeadUp = 2, RibbonOut = 3, LabelsRemaining = 8 };

// TSPL's status byte, one condition a bit.
enum TsplBit : unsigned {
    HeadOpened = 0x01,
    PaperJam = 0x02,
    OutOfPaper = 0x04,
    OutOfRibbon = 0x08,
    Paused = 0x10,
    Printing = 0x20,
    CoverOpened = 0x40,
    Temperature = 0x80,
};

// Fills *error and returns Malformed, so each parse step can reject the answer in a single return
// statement.
StatusParse malformed(QString* error, const QString& why) {
    *error = Tr::tr("the printer's status answer is malformed: %1").arg(why);
    return StatusParse::Malformed;
}

StatusParse parseZpl(QByteArrayView bytes, PrinterStatus* status, qsizetype* used, QString* error) {
    QList<QByteArrayView> strings[3];
    // Where the next string begins. After a string it moves past the ETX, CR and LF: STX at 0 and
    // ETX at 40 give at = 43.
    qsizetype at = 0;
    for (int s = 0; s < 3; ++s) {
        if (at == bytes.size())
            return StatusParse::NeedMore;
        if (bytes[at] != kStx)
            return malformed(error, Tr::tr("string %1 does not begin with STX").arg(s + 1));
        const qsizetype etx = bytes.indexOf(kEtx, at + 1);
        // No ETX yet. More than kLongestString bytes since the STX is not a status answer; fewer
        // means the answer is still arriving.
        if (etx < 0)
            return bytes.size() - at > kLongestString
                       ? malformed(error, Tr::tr("string %1 has no ETX").arg(s + 1))
                       : StatusParse::NeedMore;
        // The ETX has arrived but its CR LF has not yet been read.
        if (bytes.size() < etx + 3)
            return StatusParse::NeedMore;
        if (bytes[etx + 1] != '\r' || bytes[etx + 2] != '\n')
            return malformed(error, Tr::tr("string %1 does not end with CR LF").arg(s + 1));
        const QByteArrayView body = bytes.sliced(at + 1, etx - at - 1);
        // Splits on every comma and keeps empty pieces: "a,,b" gives three fields with an empty
        // middle one, which the digit check below then rejects.
        for (qsizetype from = 0;;) {
            const qsizetype comma = body.indexOf(',', from);
            strings[s].append(body.sliced(from, (comma < 0 ? body.size() : comma) - from));
            if (comma < 0)
                break;
            from = comma + 1;
        }
        if (strings[s].size() != kFields[s])
            return malformed(error, Tr::tr("string %1 has %2 fields, not %3")
                                        .arg(s + 1)
                                        .arg(strings[s].size())
                                        .arg(kFields[s]));
        for (int f = 0; f < kFields[s]; ++f) {
            const QByteArrayView v = strings[s][f];
            // The message quotes at most 16 bytes of the bad field.
            if (v.isEmpty() ||
                !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return malformed(error, Tr::tr("field %1 of string %2 is \"%3\", not a number")
                                            .arg(f + 1)
                                            .arg(s + 1)
                                            .arg(QString::fromLatin1(
                                                v.first(std::min<qsizetype>(v.size(), 16)))));
        }
        at = etx + 3;
    }
    // Only exactly "0" or "1" is a flag. "2" and "01" pass the digit check above but are malformed
    // here.
    const auto flag = [&](int s, int f, bool* into) {
        const QByteArrayView v = strings[s][f];
        if (v != "0" && v != "1")
            return false;
        *into = v == "1";
        return true;
    };
    // Digits only (looked at above): at most 8 of them fit an int.
    const auto count = [&](int s, int f, int* into) {
        const QByteArrayView v = strings[s][f];
        bool ok = false;
        *into = v.toByteArray().toInt(&ok);
        // The length limit also rejects a count written with leading zeros past 8 digits, such as
        // 000000001.
        return ok && v.size() <= 8;
    };
    // Filled locally and copied out only once every flag and count has read, so a malformed answer
    // leaves *status and *used as they were.
    PrinterStatus st;
    struct Flag {
        int string, field;
        bool* into;
    };
    for (const Flag& f : {Flag{0, PaperOut, &st.paperOut}, Flag{0, Pause, &st.paused},
                          Flag{0, BufferFull, &st.bufferFull}, Flag{1, HeadUp, &st.headOpen},
                          Flag{1, RibbonOut, &st.ribbonOut}})
        if (!flag(f.string, f.field, f.into))
            return malformed(error, Tr::tr("field %1 of string %2 is \"%3\", not a flag 0 or 1")
                                        .arg(f.field + 1)
                                        .arg(f.string + 1)
                                        .arg(QString::fromLatin1(strings[f.string][f.field])));
    if (!count(0, Formats, &st.formatsWaiting) || !count(1, LabelsRemaining, &st.labelsRemaining))
        return malformed(error, Tr::tr("a count has more than 8 digits"));
    *status = st;
    *used = at;
    return StatusParse::Done;
}

} // namespace

// Reasons come in a fixed order, joined by commas: paperOut with paused gives "paper out, paused".
QString PrinterStatus::stopReason() const {
    QStringList why;
    if (paperOut)
        why << Tr::tr("paper out");
    if (ribbonOut)
        why << Tr::tr("ribbon out");
    if (headOpen)
        why << Tr::tr("head open");
    if (paperJam)
        why << Tr::tr("paper jam");
    if (coverOpen)
        why << Tr::tr("cover open");
    if (temperature)
        why << Tr::tr("temperature out of range");
    if (paused)
        why << Tr::tr("paused");
    if (bufferFull)
        why << Tr::tr("receive buffer full");
    return why.join(QStringLiteral(", "));
}

// With counts (ZPL), idle rests on the two counts alone, whatever flags are set. Without counts
// (TSPL), it needs the printing bit clear and no stop reason.
bool PrinterStatus::idle() const {
    // TSPL says nothing of labels waiting: a printer that stopped may hold some.
    return counts() ? formatsWaiting == 0 && labelsRemaining == 0
                    : !printing && stopReason().isEmpty();
}

QByteArray statusQuestion(Language language) {
    return language == Language::Tspl ? QByteArrayLiteral("\x1b!?") : QByteArrayLiteral("~HS");
}

StatusParse parseStatus(Language language, QByteArrayView bytes, PrinterStatus* status,
                        qsizetype* used, QString* error) {
    // Any language other than Tspl is parsed as ZPL.
    if (language != Language::Tspl)
        return parseZpl(bytes, status, used, error);
    // One byte, every value meaningful.
    if (bytes.isEmpty())
        return StatusParse::NeedMore;
    // Each bit sets one flag: 0x14 gives paperOut and paused. The counts stay -1, so counts() is
    // false for a TSPL answer.
    const unsigned b = static_cast<unsigned char>(bytes[0]);
    PrinterStatus st;
    st.headOpen = b & HeadOpened;
    st.paperJam = b & PaperJam;
    st.paperOut = b & OutOfPaper;
    st.ribbonOut = b & OutOfRibbon;
    st.paused = b & Paused;
    st.printing = b & Printing;
    st.coverOpen = b & CoverOpened;
    st.temperature = b & Temperature;
    *status = st;
    *used = 1;
    return StatusParse::Done;
}

} // namespace tessreport::printers
