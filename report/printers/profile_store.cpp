#include "profile_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tessreport::printers {

namespace {

std::optional<int> optionalInt(const QVariant& v, bool* ok) {
    *ok = true;
    if (!v.isValid() || v.toString().isEmpty())
        return std::nullopt;
    const int n = v.toString().toInt(ok);
    return *ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

QString profilesFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brevant/Tessmark-printers.conf");
}

std::vector<PrinterProfile> loadProfiles(const QString& path, QString* error) {
    std::vector<PrinterProfile> out;
    if (!QFileInfo::exists(path))
        return out;
    QSettings f(path, QSettings::IniFormat);
    if (f.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return out;
    }
    QStringList bad;
    const int n = f.beginReadArray(QStringLiteral("profiles"));
    for (int i = 0; i < n; ++i) {
        f.setArrayIndex(i);
        PrinterProfile p;
        p.name = f.value("name").toString();
        const auto note = [&](const char* key) {
            bad << QStringLiteral("%1: %2 %3")
                       .arg(p.name, QLatin1String(key), f.value(key).toString());
        };
        const auto number = [&](const char* key, double& into) {
            if (!f.contains(key))
                return;
            bool ok = false;
            const double v = f.value(key).toString().toDouble(&ok);
            ok ? void(into = v) : note(key);
        };
        if (const auto l = languageFromText(f.value("language", "zpl").toString()))
            p.language = *l;
        else
            note("language");
        if (const auto t = targetFromText(f.value("target", "tcp").toString()))
            p.target = *t;
        else
            note("target");
        p.address = f.value("address").toString();
        double dpi = p.dpi;
        number("dpi", dpi);
        p.dpi = int(dpi);
        number("offset_x_mm", p.offsetXMm);
        number("offset_y_mm", p.offsetYMm);
        bool ok = true;
        p.darkness = optionalInt(f.value("darkness"), &ok);
        if (!ok)
            note("darkness");
        p.speed = optionalInt(f.value("speed"), &ok);
        if (!ok)
            note("speed");
        number("media_width_mm", p.media.widthMm);
        number("media_length_mm", p.media.lengthMm);
        number("gap_mm", p.media.gapMm);
        if (const auto s = sensingFromText(f.value("sensing", "gap").toString()))
            p.media.sensing = *s;
        else
            note("sensing");
        p.media.rotated = f.value("rotated", false).toBool();
        p.readBack = f.value("read_back", true).toBool();
        out.push_back(std::move(p));
    }
    f.endArray();
    if (error && !bad.isEmpty())
        *error = QStringLiteral("%1: values not understood: %2").arg(path, bad.join(u"; "));
    return out;
}

bool saveProfiles(const std::vector<PrinterProfile>& profiles, const QString& path,
                  QString* error) {
    for (std::size_t i = 0; i < profiles.size(); ++i)
        for (std::size_t j = i + 1; j < profiles.size(); ++j)
            if (profiles[i].name == profiles[j].name) {
                if (error)
                    *error = QStringLiteral("two profiles are named \"%1\"").arg(profiles[i].name);
                return false;
            }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // 0600 before anything is written; QSettings keeps the mode when it replaces the file.
    {
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSettings f(path, QSettings::IniFormat);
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
        }
        f.endArray();
        f.sync();
        if (f.status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

const PrinterProfile* findProfile(const std::vector<PrinterProfile>& profiles,
                                  const QString& name) {
    for (const auto& p : profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace tessreport::printers
