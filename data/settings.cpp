#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessmark {

namespace {

QString envOr(const char* name, const QString& fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromUtf8(v);
}

// A port from text; anything that is not 1..65535 keeps the fallback instead of wrapping.
quint16 portOr(const QString& text, quint16 fallback) {
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok);
    return ok && v > 0 && v < 65536 ? quint16(v) : fallback;
}

quint16 portEnvOr(const char* name, quint16 fallback) {
    return portOr(qEnvironmentVariable(name), fallback);
}

} // namespace

namespace settings {

QString filePath() {
    // Same place QSettings(IniFormat, UserScope, "Brevant", "Tessmark") uses, without needing
    // the application's names to be set yet.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brevant/Tessmark.conf");
}

QStringList systemFilePaths() {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    QStringList paths;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        paths << dir + QStringLiteral("/Brevant/Tessmark.conf");
    return paths;
}

AppSettings load() {
    AppSettings s;
    const auto read = [&s](const QString& path, bool withPasswords) {
        if (!QFileInfo::exists(path))
            return;
        QSettings f(path, QSettings::IniFormat);
        s.dbHost = f.value("database/host", s.dbHost).toString();
        s.dbPort = portOr(f.value("database/port").toString(), s.dbPort);
        s.dbUser = f.value("database/user", s.dbUser).toString();
        s.fsPort = portOr(f.value("fileserver/port").toString(), s.fsPort);
        s.fsUser = f.value("fileserver/user", s.fsUser).toString();
        s.publicKey = f.value("signing/public_key", s.publicKey).toString();
        s.privateKeyFile = f.value("signing/private_key_file", s.privateKeyFile).toString();
        if (withPasswords) {
            s.dbPassword = f.value("database/password", s.dbPassword).toString();
            s.fsPassword = f.value("fileserver/password", s.fsPassword).toString();
            s.serviceToken = f.value("service/token", s.serviceToken).toString();
        }
    };
    const QStringList system = systemFilePaths();
    for (auto it = system.rbegin(); it != system.rend(); ++it)
        read(*it, false);
    read(filePath(), true);
    s.dbHost = envOr("TESSMARK_DB_HOST", s.dbHost);
    s.dbPort = portEnvOr("TESSMARK_DB_PORT", s.dbPort);
    s.dbUser = envOr("TESSMARK_DB_USER", s.dbUser);
    s.dbPassword = envOr("TESSMARK_DB_PASSWORD", s.dbPassword);
    s.fsPort = portEnvOr("TESSMARK_FS_PORT", s.fsPort);
    s.fsUser = envOr("TESSMARK_FS_USER", s.fsUser);
    s.fsPassword = envOr("TESSMARK_FS_PASSWORD", s.fsPassword);
    s.publicKey = envOr("TESSMARK_PUBLIC_KEY", s.publicKey);
    s.privateKeyFile = envOr("TESSMARK_PRIVATE_KEY_FILE", s.privateKeyFile);
    s.serviceToken = envOr("TESSMARK_SERVICE_TOKEN", s.serviceToken);
    return s;
}

void save(const AppSettings& s) {
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Create the file 0600 before any secret is written into it.
    {
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSettings f(path, QSettings::IniFormat);
        f.setValue("database/host", s.dbHost);
        f.setValue("database/port", s.dbPort);
        f.setValue("database/user", s.dbUser);
        f.setValue("database/password", s.dbPassword);
        f.setValue("fileserver/port", s.fsPort);
        f.setValue("fileserver/user", s.fsUser);
        f.setValue("fileserver/password", s.fsPassword);
        f.setValue("signing/public_key", s.publicKey);
        f.setValue("signing/private_key_file", s.privateKeyFile);
        // Written only when there is one: the file of a workstation without a service stays
        // as it was.
        if (!s.serviceToken.isEmpty())
            f.setValue("service/token", s.serviceToken);
        f.sync();
    }
    // QSettings writes through a temporary file and renames it; make sure the result is 0600.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace settings

} // namespace tessmark
