/*
 * Keeps printer profiles in an INI file as a QSettings array named "profiles", one group of keys
 * per profile. loadProfiles reads name and address as plain strings and every other key through
 * ProfileReader. ProfileReader parses each typed value, and when one does not parse it keeps the
 * default and records the key and its text in the profile's unreadable list. Those lists are
 * joined into one error, while every profile is still returned. saveProfiles refuses duplicate
 * names, makes the file owner-only, rewrites every key and sets the mode again. findProfile
 * returns the first profile with a given name.
 */
#include "profile_store.h"
#include "core/translate.h"

#include "core/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace tessreport::printers {

namespace {

// A value as the file holds it: QSettings splits an unquoted "1,5" into a list.
QString rawText(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

// Reads one profile's values; a value that does not read leaves the default in place and is
// named in the profile's `unreadable`, so the profile is refused wherever it is used.
class ProfileReader {
public:
    ProfileReader(QSettings& file, PrinterProfile& profile)
        : f(file)
        , p(profile) {}

    // An absent key keeps the default silently. With whole set, "203.5" is refused, and NaN or
    // infinity is always refused.
    void number(const char* key, double& into, bool whole = false) {
        if (!f.contains(key))
            return;
        const QString text = rawText(f.value(key)).trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || (whole && v != std::floor(v)))
            return note(key, text);
        into = v;
    }
    void optionalInt(const char* key, std::optional<int>& into) {
        // There is no contains() check: an absent key and an empty value both leave into
        // unchanged. saveProfiles writes an unset value as an empty string, so it reads back as
        // unset.
        const QString text = rawText(f.value(key)).trimmed();
        if (text.isEmpty())
            return; // the printer's own setting
        bool ok = false;
        const int v = text.toInt(&ok);
        ok ? void(into = v) : note(key, text);
    }
    template <class E>
    void choice(const char* key, E& into, std::optional<E> (*fromText)(const QString&)) {
        if (!f.contains(key))
            return;
        // fromText gets the trimmed text, but the message quotes the text as the file holds it.
        const QString text = rawText(f.value(key));
        if (const auto v = fromText(text.trimmed()))
            into = *v;
        else
            note(key, text);
    }
    void boolean(const char* key, bool& into) {
        if (!f.contains(key))
            return;
        const QString text = rawText(f.value(key)).trimmed();
        // Only "true" and "false", in any case, are accepted; "1" or "yes" is reported.
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            into = true;
        else if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            into = false;
        else
            note(key, text);
    }

private:
    void note(const char* key, const QString& text) {
        p.unreadable << QStringLiteral("%1 %2").arg(QLatin1String(key), quoteForMessage(text));
    }
    QSettings& f;
    PrinterProfile& p;
};

} // namespace

QString profilesFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brevant/Tessmark-printers.conf");
}

std::vector<PrinterProfile> loadProfiles(const QString& path, QString* error) {
    std::vector<PrinterProfile> out;
    // A missing file means no profiles and no error.
    if (!QFileInfo::exists(path))
        return out;
    QSettings f(path, QSettings::IniFormat);
    if (f.status() != QSettings::NoError) {
        if (error)
            *error = Tr::tr("cannot read %1").arg(path);
        return out;
    }
    QStringList bad;
    // The count is the array size recorded in the file.
    const int n = f.beginReadArray(QStringLiteral("profiles"));
    for (int i = 0; i < n; ++i) {
        f.setArrayIndex(i);
        // Each profile starts from PrinterProfile's defaults, which any key that is absent or
        // unreadable leaves in place.
        PrinterProfile p;
        p.name = f.value("name").toString();
        p.address = f.value("address").toString();
        ProfileReader r(f, p);
        r.choice("language", p.language, languageFromText);
        r.choice("target", p.target, targetFromText);
        double dpi = p.dpi;
        r.number("dpi", dpi, true);
        // The value is clamped before the conversion so that a double outside int's range is never
        // converted: "1e12" becomes 1000000.
        p.dpi = int(std::clamp(dpi, -1e6, 1e6));
        r.number("offset_x_mm", p.offsetXMm);
        r.number("offset_y_mm", p.offsetYMm);
        r.optionalInt("darkness", p.darkness);
        r.optionalInt("speed", p.speed);
        r.number("media_width_mm", p.media.widthMm);
        r.number("media_length_mm", p.media.lengthMm);
        r.number("gap_mm", p.media.gapMm);
        r.choice("sensing", p.media.sensing, sensingFromText);
        r.boolean("rotated", p.media.rotated);
        r.boolean("read_back", p.readBack);
        r.boolean("confirm", p.confirm);
        double timeout = p.confirmTimeoutS;
        r.number("confirm_timeout", timeout, true);
        p.confirmTimeoutS = int(std::clamp(timeout, -1e6, 1e6));
        if (!p.unreadable.isEmpty())
            bad << Tr::tr("profile %1: %2").arg(quoteForMessage(p.name), p.unreadable.join(u", "));
        // A profile with unreadable values is still returned, in file order.
        out.push_back(std::move(p));
    }
    f.endArray();
    if (error && !bad.isEmpty())
        *error = Tr::tr("%1: values that do not read: %2").arg(path, bad.join(u"; "));
    return out;
}

bool saveProfiles(const std::vector<PrinterProfile>& profiles, const QString& path,
                  QString* error) {
    // Names are compared exactly, pair by pair, so two empty names count as a clash, while names
    // differing only in case do not.
    for (std::size_t i = 0; i < profiles.size(); ++i)
        for (std::size_t j = i + 1; j < profiles.size(); ++j)
            if (profiles[i].name == profiles[j].name) {
                if (error)
                    *error = Tr::tr("two profiles are named \"%1\"").arg(profiles[i].name);
                return false;
            }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // 0600 before anything is written; QSettings keeps the mode when it replaces the file.
    {
        QFile f(path);
        // The file is created empty only when it is absent, so an existing file gets its mode set
        // too.
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSettings f(path, QSettings::IniFormat);
        // Clearing first drops the keys of profiles that are no longer in the list.
        f.clear();
        f.beginWriteArray(QStringLiteral("profiles"), int(profiles.size()));
        for (int i = 0; i < int(profiles.size()); ++i) {
            const PrinterProfile& p = profiles[std::size_t(i)];
            f.setArrayIndex(i);
            f.setValue("name", p.name);
            f.setValue("language", toText(p.language));
            f.setValue("target", toText(p.target));
            f.setValue("address", p.address);
            f.setValue("dpi", p.dpi);
            f.setValue("offset_x_mm", p.offsetXMm);
            f.setValue("offset_y_mm", p.offsetYMm);
            f.setValue("darkness", p.darkness ? QString::number(*p.darkness) : QString());
            f.setValue("speed", p.speed ? QString::number(*p.speed) : QString());
            f.setValue("media_width_mm", p.media.widthMm);
            f.setValue("media_length_mm", p.media.lengthMm);
            f.setValue("sensing", toText(p.media.sensing));
            f.setValue("gap_mm", p.media.gapMm);
            f.setValue("rotated", p.media.rotated);
            f.setValue("read_back", p.readBack);
            f.setValue("confirm", p.confirm);
            f.setValue("confirm_timeout", p.confirmTimeoutS);
        }
        f.endArray();
        // Writing out now makes any write error show in status().
        f.sync();
        if (f.status() != QSettings::NoError) {
            if (error)
                *error = Tr::tr("cannot write %1").arg(path);
            return false;
        }
    }
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// Returns a pointer into profiles, which is valid only while that vector is neither changed nor
// destroyed.
const PrinterProfile* findProfile(const std::vector<PrinterProfile>& profiles,
                                  const QString& name) {
    for (const auto& p : profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace tessreport::printers
