/*
 * Reads and writes the connection and signing settings. load() layers the built-in defaults, then
 * the system-wide INI files without passwords, then the user's INI file with passwords, then
 * environment variables; each layer keeps the earlier value wherever it supplies nothing usable.
 * parseHosts turns the database host text into an ordered list of endpoints, and fileServerHost
 * and endpointText build on that list. save and saveChanges share one writer. It walks a fixed
 * table of keys and getters and makes the user's file owner-only both before and after QSettings
 * rewrites it.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tessmark {

namespace {

// An unset or empty variable keeps the fallback, so the environment can override a value but never
// clear it: TESSMARK_DB_USER="" leaves the user from the files.
QString envOr(const char* name, const QString& fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromUtf8(v);
}

// A port from text; anything that is not 1..65535 keeps the fallback instead of wrapping.
quint16 portOr(const QString& text, quint16 fallback) {
    bool ok = false;
    // Trimmed first, so " 3307 " gives 3307; "0", "70000" and "abc" all keep the fallback.
    const uint v = text.trimmed().toUInt(&ok);
    return ok && v > 0 && v < 65536 ? quint16(v) : fallback;
}

// QSettings reads an unquoted INI value with commas as a list: a host list written by hand.
QString textOf(const QVariant& v) {
    // For example, host = db1, db2 comes back as the list ["db1","db2"] and is joined to
    // "db1,db2", so parseHosts still sees one text.
    return v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                       : v.toString();
}

quint16 portEnvOr(const char* name, quint16 fallback) {
    // An unset variable reads as empty text, which fails the number check in portOr and keeps the
    // fallback.
    return portOr(qEnvironmentVariable(name), fallback);
}

} // namespace

namespace settings {

std::vector<DbEndpoint> parseHosts(const QString& text, quint16 defaultPort, QString* error) {
    // Every error path returns the empty list; the sentence is written only when the caller passed
    // somewhere to put it.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Database host list \"%1\": %2").arg(text, why);
        return std::vector<DbEndpoint>{};
    };
    // Text that is blank and has no comma is the single endpoint with an empty host. Text such as
    // " , " reaches the loop and fails on its empty entry.
    if (!text.contains(QLatin1Char(',')) && text.trimmed().isEmpty())
        return {{QString(), defaultPort}};
    std::vector<DbEndpoint> out;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            return fail(QStringLiteral("an entry is empty"));
        // The whole entry with the default port stays the endpoint unless the bracket form or the
        // single-colon form below replaces it; "db1" gives {db1, defaultPort}.
        DbEndpoint e{entry, defaultPort};
        QString portText;
        bool hasPort = false;
        // For example, "[::1]:3307" gives host "::1" and port 3307, "[::1]" keeps the default
        // port, and "[::1]x" is refused.
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            if (close < 0)
                return fail(QStringLiteral("\"%1\" lacks its closing bracket").arg(entry));
            // This is the text between the brackets; "[]" gives an empty host, which is refused
            // below.
            e.host = entry.mid(1, close - 1);
            const QString rest = entry.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':')))
                    return fail(QStringLiteral("\"%1\" has text after its bracket").arg(entry));
                hasPort = true;
                portText = rest.mid(1);
            }
        } else if (entry.count(QLatin1Char(':')) == 1) {
            // More than one colon without brackets is a bare IPv6 address, as before lists.
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            // For example, "db1 : 3307" gives host "db1" and port text " 3307", which is trimmed
            // before it is read.
            e.host = entry.left(colon).trimmed();
            hasPort = true;
            portText = entry.mid(colon + 1);
        }
        if (e.host.isEmpty())
            return fail(QStringLiteral("\"%1\" names no server").arg(entry));
        if (hasPort) {
            bool ok = false;
            const uint port = portText.trimmed().toUInt(&ok);
            // Zero and values above 65535 are refused here rather than wrapped by the quint16
            // cast.
            if (!ok || port == 0 || port > 65535)
                return fail(
                    QStringLiteral("\"%1\": the port is not a number from 1 to 65535").arg(entry));
            e.port = quint16(port);
        }
        out.push_back(e);
    }
    return out;
}

QString fileServerHost(const AppSettings& s) {
    // With no error sink, a malformed list yields nothing and the whole text is returned. The port
    // argument does not affect the result, since only the host is used: "db1:3307,db2" gives
    // "db1".
    const std::vector<DbEndpoint> servers = parseHosts(s.dbHost, s.fsPort, nullptr);
    return servers.empty() ? s.dbHost : servers.front().host;
}

QString endpointText(const DbEndpoint& e) {
    // Any colon marks an IPv6 address: {"::1", 3307} becomes "[::1]:3307" and {"db1", 63306}
    // becomes "db1:63306".
    const bool v6 = e.host.contains(QLatin1Char(':'));
    return (v6 ? u'[' + e.host + u']' : e.host) + u':' + QString::number(e.port);
}

QString filePath() {
    // Same place QSettings(IniFormat, UserScope, "Brevant", "Tessmark") uses, without needing
    // the application's names to be set yet.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brevant/Tessmark.conf");
}

QStringList systemFilePaths() {
    // Folders are separated by colons and empty parts are skipped; the default applies only when
    // the variable is unset or empty.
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
    // A missing file changes nothing. Every key falls back to the value s already holds, so a file
    // that omits a key, or gives a bad port, keeps the earlier layer's value.
    const auto read = [&s](const QString& path, bool withPasswords) {
        if (!QFileInfo::exists(path))
            return;
        QSettings f(path, QSettings::IniFormat);
        s.dbHost = textOf(f.value("database/host", s.dbHost));
        s.dbPort = portOr(f.value("database/port").toString(), s.dbPort);
        s.dbUser = f.value("database/user", s.dbUser).toString();
        s.fsPort = portOr(f.value("fileserver/port").toString(), s.fsPort);
        s.fsUser = f.value("fileserver/user", s.fsUser).toString();
        s.publicKey = f.value("signing/public_key", s.publicKey).toString();
        s.privateKeyFile = f.value("signing/private_key_file", s.privateKeyFile).toString();
        s.gs1CompanyPrefix = f.value("gs1/company_prefix", s.gs1CompanyPrefix).toString();
        if (withPasswords) {
            s.dbPassword = f.value("database/password", s.dbPassword).toString();
            s.fsPassword = f.value("fileserver/password", s.fsPassword).toString();
            s.serviceToken = f.value("service/token", s.serviceToken).toString();
        }
    };
    const QStringList system = systemFilePaths();
    // The files are read in reverse, least important first, so a more important file overwrites:
    // with "/a:/b", /b is read and then /a.
    for (auto it = system.rbegin(); it != system.rend(); ++it)
        read(*it, false);
    // The user's file comes after every system file and is the only file read with its passwords.
    read(filePath(), true);
    // The environment is applied last and wins over every file.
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
    s.gs1CompanyPrefix = envOr("TESSMARK_GS1_COMPANY_PREFIX", s.gs1CompanyPrefix);
    return s;
}

namespace {

// One value of the file: its key and how to read it from the settings.
struct Entry {
    const char* key;
    QVariant (*get)(const AppSettings&);
};

// All writes go through this table. The GS1 company prefix, read by load(), is not in it, so
// neither save function ever writes that prefix.
const Entry kEntries[] = {
    {"database/host", [](const AppSettings& s) { return QVariant(s.dbHost); }},
    {"database/port", [](const AppSettings& s) { return QVariant(s.dbPort); }},
    {"database/user", [](const AppSettings& s) { return QVariant(s.dbUser); }},
    {"database/password", [](const AppSettings& s) { return QVariant(s.dbPassword); }},
    {"fileserver/port", [](const AppSettings& s) { return QVariant(s.fsPort); }},
    {"fileserver/user", [](const AppSettings& s) { return QVariant(s.fsUser); }},
    {"fileserver/password", [](const AppSettings& s) { return QVariant(s.fsPassword); }},
    {"signing/public_key", [](const AppSettings& s) { return QVariant(s.publicKey); }},
    {"signing/private_key_file", [](const AppSettings& s) { return QVariant(s.privateKeyFile); }},
    {"service/token", [](const AppSettings& s) { return QVariant(s.serviceToken); }},
};

// Writes the chosen entries of s into the user's file, keeping it 0600.
template <typename Wanted> void write(const AppSettings& s, Wanted wanted) {
    const QString path = filePath();
    // The folder must exist before the file can be created in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Create the file 0600 before any secret is written into it.
    {
        QFile f(path);
        // A file is created empty only when absent; an existing file keeps its content, and only
        // its mode is tightened below.
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSettings f(path, QSettings::IniFormat);
        for (const Entry& e : kEntries)
            if (wanted(e))
                f.setValue(e.key, e.get(s));
        // The settings are flushed here, so the permission call below sees the file QSettings has
        // just put in place.
        f.sync();
    }
    // QSettings writes through a temporary file and renames it; make sure the result is 0600.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

void save(const AppSettings& s) {
    // Every entry of the table is written, overwriting whatever the file held for those keys.
    write(s, [&](const Entry& e) {
        // Written only when there is one: the file of a workstation without a service stays
        // as it was.
        return qstrcmp(e.key, "service/token") != 0 || !s.serviceToken.isEmpty();
    });
}

void saveChanges(const AppSettings& loaded, const AppSettings& edited) {
    bool any = false;
    // The loop stops comparing after the first difference; with no difference, the file is not
    // touched at all.
    for (const Entry& e : kEntries)
        any = any || e.get(loaded) != e.get(edited);
    if (any)
        write(edited, [&](const Entry& e) { return e.get(loaded) != e.get(edited); });
}

} // namespace settings

} // namespace tessmark
