// Connection and signing settings: a system-wide INI file for every account (no passwords),
// under the user's own INI file (written 0600), with every value overridable by an environment
// variable. Passwords never leave this struct except towards the server.
#pragma once

#include <QString>

namespace tessmark {

struct AppSettings {
    QString dbHost = QStringLiteral("127.0.0.1"); // TESSMARK_DB_HOST
    quint16 dbPort = 63306;                       // TESSMARK_DB_PORT (templates and ERP)
    QString dbUser = QStringLiteral("tessmark");  // TESSMARK_DB_USER
    QString dbPassword;                           // TESSMARK_DB_PASSWORD
    quint16 fsPort = 33306;                       // TESSMARK_FS_PORT (file server)
    QString fsUser = QStringLiteral("root");      // TESSMARK_FS_USER
    QString fsPassword;                           // TESSMARK_FS_PASSWORD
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

namespace settings {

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
