// Connection and signing settings: a system-wide INI file for every account (no passwords),
// under the user's own INI file (written 0600), with every value overridable by an environment
// variable. Passwords never leave this struct except towards the server.
#pragma once

#include <QString>
#include <vector>

namespace tessmark {

struct AppSettings {
    // TESSMARK_DB_HOST: one server, or the nodes of a cluster separated by commas, each
    // optionally with its own port ("db1:3307,db2:3307"; IPv6 in brackets: "[::1]:3307").
    QString dbHost = QStringLiteral("127.0.0.1");
    quint16 dbPort = 63306;                      // TESSMARK_DB_PORT (templates and ERP)
    QString dbUser = QStringLiteral("tessmark"); // TESSMARK_DB_USER
    QString dbPassword;                          // TESSMARK_DB_PASSWORD
    quint16 fsPort = 33306;                      // TESSMARK_FS_PORT (file server)
    QString fsUser = QStringLiteral("root");     // TESSMARK_FS_USER
    QString fsPassword;                          // TESSMARK_FS_PASSWORD
    QString publicKey;      // TESSMARK_PUBLIC_KEY: trusted Ed25519 key, PEM text or the path of
                            // a PEM file
    QString privateKeyFile; // TESSMARK_PRIVATE_KEY_FILE: PEM file used when publishing
    // TESSMARK_SERVICE_TOKEN: what a client of tessmark-print --serve must send when the service
    // listens on another address than the loopback. A secret like the passwords.
    QString serviceToken;
    // gs1/company_prefix, TESSMARK_GS1_COMPANY_PREFIX: the GS1 company prefix SSCCs are built
    // from (7 to 10 digits; checked where an SSCC is made). Set by editing the file.
    QString gs1CompanyPrefix;
};

// One server of the database host list.
struct DbEndpoint {
    QString host;
    quint16 port = 0;
    bool operator==(const DbEndpoint&) const = default;
};

namespace settings {

// The servers of a database host list (see AppSettings::dbHost), in order; an entry without a
// port takes defaultPort. A single host without a port is exactly {host, defaultPort}, as before
// lists existed. Empty text is one endpoint with an empty host (the client library's default).
// On a malformed list, returns nothing and sets *error to a sentence naming the entry.
std::vector<DbEndpoint> parseHosts(const QString& text, quint16 defaultPort, QString* error);
// The file server is one server: the first of the database host list, on fileserver/port (a
// malformed list is returned whole, to be refused by name when the connection opens).
QString fileServerHost(const AppSettings& s);
// "host:port" for messages; an IPv6 address in brackets.
QString endpointText(const DbEndpoint& e);

// ~/.config/Brevant/Tessmark.conf (QSettings' INI location for the user).
QString filePath();
// The system-wide files, most important first: Brevant/Tessmark.conf in each folder of
// XDG_CONFIG_DIRS (default /etc/xdg), as QSettings' system scope reads them.
QStringList systemFilePaths();
// Built-in defaults, then the system-wide files (without passwords: those files are readable by
// every account), then the user's file, then the environment.
AppSettings load();
// Writes the file with mode 0600; environment overrides are not written back.
void save(const AppSettings& s);
// Writes into the user's file (mode 0600) only the values that differ between `loaded` (as
// load() gave them) and `edited`: what the system-wide file or the environment supplies stays
// theirs, so a later change there still reaches this user.
void saveChanges(const AppSettings& loaded, const AppSettings& edited);

} // namespace settings

} // namespace tessmark
