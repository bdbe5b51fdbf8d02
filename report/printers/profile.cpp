/*
 * Implements the profile's conversions and checks. lookup and name translate between each enum and
 * its stored text through three fixed tables. mmToDots turns calibration millimetres into dots,
 * and splitAddress takes a TCP address apart into host and port. problems gathers every reason a
 * profile cannot be used rather than stopping at the first, and describe builds the label that
 * messages use for a profile.
 */
#include "profile.h"
#include "core/translate.h"

#include "core/limits.h"

#include <algorithm>
#include <cmath>

namespace tessreport::printers {

namespace {

// A calibration moves a label by the printer's error, a few millimetres; more is a typing error.
constexpr double kMaxOffsetMm = 20;
constexpr double kMaxGapMm = 50;

// Matches the table's names without regard to case: "ZPL" and "zpl" both give Language::Zpl. Text
// that matches no name gives nullopt.
template <class E, std::size_t N>
std::optional<E> lookup(const QString& s, const std::pair<E, const char*> (&names)[N]) {
    for (const auto& [e, n] : names)
        if (s.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}
// A value absent from the table yields an empty string.
template <class E, std::size_t N> QString name(E e, const std::pair<E, const char*> (&names)[N]) {
    for (const auto& [v, n] : names)
        if (v == e)
            return QLatin1String(n);
    return {};
}

constexpr std::pair<Language, const char*> kLanguages[] = {
    {Language::System, "system"}, {Language::Zpl, "zpl"}, {Language::Tspl, "tspl"}};
constexpr std::pair<Target, const char*> kTargets[] = {
    {Target::Tcp, "tcp"}, {Target::CupsQueue, "cups"}, {Target::File, "file"}};
constexpr std::pair<Sensing, const char*> kSensings[] = {
    {Sensing::Gap, "gap"}, {Sensing::BlackMark, "mark"}, {Sensing::Continuous, "continuous"}};

} // namespace

// Computes mm × dpi / 25.4, rounded half away from zero: 1.0 mm at 203 dpi is 7.99, giving 8 dots,
// and -1.0 mm gives -8.
int mmToDots(double mm, int dpi) {
    return int(std::lround(mm * dpi / 25.4));
}

int PrinterProfile::offsetXDots() const {
    return mmToDots(offsetXMm, dpi);
}
int PrinterProfile::offsetYDots() const {
    return mmToDots(offsetYMm, dpi);
}

QString toText(Language l) {
    return name(l, kLanguages);
}
QString toText(Target t) {
    return name(t, kTargets);
}
QString toText(Sensing s) {
    return name(s, kSensings);
}
std::optional<Language> languageFromText(const QString& s) {
    return lookup(s, kLanguages);
}
std::optional<Target> targetFromText(const QString& s) {
    return lookup(s, kTargets);
}
std::optional<Sensing> sensingFromText(const QString& s) {
    return lookup(s, kSensings);
}

bool splitAddress(const QString& address, QString* host, quint16* port) {
    const QString a = address.trimmed();
    QString h = a;
    QString portText;
    // [v6]:port, host:port, or a host alone (an IPv6 address alone has several colons).
    if (a.startsWith(u'[')) {
        // In the bracketed form the host is what lies between the brackets, and only ":port" may
        // follow. "[::1]:631" gives ::1 and 631, "[::1]" keeps port 9100, and "[::1]:" and
        // "[::1]x" are refused.
        const qsizetype close = a.indexOf(u']');
        if (close < 0)
            return false;
        h = a.mid(1, close - 1);
        const QString rest = a.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        portText = rest.mid(1);
        if (!rest.isEmpty() && portText.isEmpty())
            return false;
    } else if (a.count(u':') == 1) {
        // With exactly one colon, the host is before it and the port after, so "printer:" is
        // refused. With two or more colons and no brackets the whole text is the host, so
        // "fe80::1" keeps port 9100.
        h = a.section(u':', 0, 0);
        portText = a.section(u':', 1);
        if (portText.isEmpty())
            return false;
    }
    uint p = 9100;
    if (!portText.isEmpty()) {
        bool ok = false;
        p = portText.toUInt(&ok);
        // Text that is not a number, port 0 and anything above 65535 are all refused.
        if (!ok || p == 0 || p > 65535)
            return false;
    }
    // Checked after both forms, so an empty bracketed host "[]" is refused here too.
    if (h.isEmpty() || h.contains(u' ') || h.contains(u'/'))
        return false;
    if (host)
        *host = h;
    if (port)
        *port = quint16(p);
    return true;
}

// Every check runs and adds its own line, so a profile wrong in several ways lists every reason.
// Values that did not read come first.
QStringList PrinterProfile::problems() const {
    QStringList out;
    for (const QString& value : unreadable)
        out << Tr::tr("%1 in the profiles file does not read").arg(value);
    if (name.trimmed().isEmpty())
        out << Tr::tr("the profile has no name");
    if (name.contains(u'/') || name.contains(u'\\'))
        out << Tr::tr("a profile's name holds no / or \\");
    // A System profile names a desktop printer, so an empty address means no printer was chosen.
    // Only a raw TCP address is also parsed as host[:port].
    if (address.trimmed().isEmpty())
        out << (language == Language::System ? Tr::tr("no printer chosen")
                                             : Tr::tr("no address, queue or file given"));
    else if (isRaw() && target == Target::Tcp && !splitAddress(address, nullptr, nullptr))
        out << Tr::tr("%1 is not host:port").arg(address);
    // Resolution is checked only for raw profiles.
    if (isRaw() &&
        std::find(std::begin(kResolutions), std::end(kResolutions), dpi) == std::end(kResolutions))
        out << Tr::tr("%1 dpi is not 203, 300 or 600").arg(dpi);
    // Both offsets share one message: the loop stops at the first one that is out of range or not
    // finite (NaN or infinity).
    for (const double o : {offsetXMm, offsetYMm})
        if (!std::isfinite(o) || std::abs(o) > kMaxOffsetMm) {
            out << Tr::tr("an offset is at most %1 mm either way").arg(kMaxOffsetMm);
            break;
        }
    // The limits follow the language: TSPL allows 0..15 and speeds from 1, other languages 0..30
    // and speeds from 2. An unset darkness or speed is not checked.
    const int maxDarkness = language == Language::Tspl ? 15 : 30;
    if (darkness && (*darkness < 0 || *darkness > maxDarkness))
        out << Tr::tr("darkness %1 is not 0 to %2").arg(*darkness).arg(maxDarkness);
    const int minSpeed = language == Language::Tspl ? 1 : 2;
    if (speed && (*speed < minSpeed || *speed > 14))
        out << Tr::tr("speed %1 is not %2 to 14 inches per second").arg(*speed).arg(minSpeed);
    // 0 stands for the template's size and is allowed. A negative or non-finite width or length is
    // refused, with one message for both.
    for (const double s : {media.widthMm, media.lengthMm})
        if (!std::isfinite(s) || s < 0 || s > limits::kMaxLabelMm) {
            out << Tr::tr("a media size is 0 (the template's) up to %1 mm")
                       .arg(limits::kMaxLabelMm);
            break;
        }
    if (!std::isfinite(media.gapMm) || media.gapMm < 0 || media.gapMm > kMaxGapMm)
        out << Tr::tr("the gap is 0 to %1 mm").arg(kMaxGapMm);
    if (confirmTimeoutS < kMinConfirmTimeoutS || confirmTimeoutS > kMaxConfirmTimeoutS)
        out << Tr::tr("the confirmation timeout %1 s is not %2 to %3 s")
                   .arg(confirmTimeoutS)
                   .arg(kMinConfirmTimeoutS)
                   .arg(kMaxConfirmTimeoutS);
    return out;
}

QString PrinterProfile::describe() const {
    // A System profile reads "printer NAME"; a raw one reads as the target's stored name followed
    // by the address, such as "tcp host:9100".
    const QString where = language == Language::System
                              ? Tr::tr("printer %1").arg(address)
                              : QStringLiteral("%1 %2").arg(toText(target), address);
    return Tr::tr("profile \"%1\" (%2)").arg(name, where);
}

} // namespace tessreport::printers
