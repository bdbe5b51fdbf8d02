// A printer profile: where labels go, in which language, at which resolution, and how far the
// printer is off (the calibration offset). Plain value type, no I/O.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tessreport::printers {

// What the printer is spoken to in. System: the desktop's printer driver (QPrinter), which
// rescales the page itself; Zpl and Tspl: our own 1-bit raster sent raw.
enum class Language { System, Zpl, Tspl };
// Where raw output goes: a TCP address (host:port), a CUPS queue printed raw, or a file.
enum class Target { Tcp, CupsQueue, File };
// How the printer finds the start of a label on the roll.
enum class Sensing { Gap, BlackMark, Continuous };

struct Media {
    // The label stock as it runs under the print head: width across the head, length along
    // the feed. 0 takes the template's own size (turned when `rotated`).
    double widthMm = 0;
    double lengthMm = 0;
    Sensing sensing = Sensing::Gap;
    double gapMm = 3; // the gap or the black mark, along the feed
    // The template's width runs along the feed: the label is turned 90° clockwise.
    bool rotated = false;
    bool operator==(const Media&) const = default;
};

struct PrinterProfile {
    QString name;
    Language language = Language::Zpl;
    Target target = Target::Tcp;
    // Tcp: "host:port" (port 9100 when left out); CupsQueue: the queue's name; File: a path;
    // System: the printer's name as the desktop knows it.
    QString address;
    int dpi = 203; // 203, 300 or 600
    // Calibration: moves every label right/down (negative: left/up) by whole dots.
    double offsetXMm = 0;
    double offsetYMm = 0;
    // Unset: the printer's own setting stays. ZPL darkness 0..30 (~SD), TSPL density 0..15;
    // speed in inches per second, ZPL 2..14 (^PR), TSPL 1..14 (SPEED).
    std::optional<int> darkness;
    std::optional<int> speed;
    Media media;
    // Values of the profiles file that did not read, as `key "value"`: the fields above hold
    // defaults in their place, so the profile is not used until they are given again.
    QStringList unreadable;
    // Every label's barcodes are decoded from its dots before they are sent; off only for a
    // printer whose labels are checked some other way (it costs a few ms a label).
    bool readBack = true;
    // A raw TCP printer is asked its status before a job (a printer that cannot print refuses
    // it) and after it until every label has printed; off for a printer that cannot answer.
    bool confirm = true;
    // The longest the printer may leave a status question unanswered, or print nothing while
    // labels of the job wait: past it the labels stay sent, unconfirmed.
    int confirmTimeoutS = 10;
    bool operator==(const PrinterProfile&) const = default;

    bool isRaw() const { return language != Language::System; }
    // The printer is asked whether it printed (confirm on a raw TCP profile).
    bool confirms() const { return confirm && isRaw() && target == Target::Tcp; }
    // The offset in whole dots of the profile's resolution (+1.0 mm at 203 dpi = 8 dots).
    int offsetXDots() const;
    int offsetYDots() const;
    // Why the profile cannot be used, one reason a line; empty when it can.
    QStringList problems() const;
    // "profile \"line-3\" (tcp 192.0.2.10:9100)": what messages name.
    QString describe() const;
};

// Whole dots of `mm` at `dpi`, rounded to the nearest.
int mmToDots(double mm, int dpi);

// Names as stored and as typed on the command line: "system", "zpl", "tspl"; "tcp", "cups",
// "file"; "gap", "mark", "continuous". fromText answers nullopt for anything else.
QString toText(Language l);
QString toText(Target t);
QString toText(Sensing s);
std::optional<Language> languageFromText(const QString& s);
std::optional<Target> targetFromText(const QString& s);
std::optional<Sensing> sensingFromText(const QString& s);

// The resolutions a profile may have.
inline constexpr int kResolutions[] = {203, 300, 600};
// The confirmation timeout's range, in seconds.
inline constexpr int kMinConfirmTimeoutS = 1;
inline constexpr int kMaxConfirmTimeoutS = 600;

// host and port of a Tcp address; false when it is not host[:port] with a port 1..65535.
bool splitAddress(const QString& address, QString* host, quint16* port);

} // namespace tessreport::printers
