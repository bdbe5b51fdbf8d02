#include "simple_install.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace tessmark {

namespace {

const QString kProgramTitle = QStringLiteral("Tessmark");

// General escaping of a desktop-entry string value.
QString escapeValue(const QString& v) {
    QString out;
    for (const QChar c : v) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One Exec argument: quoted when it holds a reserved character, '%' doubled. The result still
// goes through escapeValue, which doubles the backslashes added here.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += QLatin1Char('\\');
        out += c;
        if (c == '%')
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

QString existingDir(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The program icon written beside the per-user copy, so a shortcut shows it without a package.
QString programIconFile() {
    const QString file = perUserDataFolder() + QStringLiteral("tessmark.svg");
    QFile::remove(file);
    if (!QFile::copy(QStringLiteral(":/tessmark/icons/tessmark.svg"), file))
        return QStringLiteral("tessmark"); // the icon theme's, from the package
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return file;
}

} // namespace

QString GetSpecialFolder(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Desktop:
        return existingDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case SpecialFolder::LocalAppData:
        return existingDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case SpecialFolder::Applications:
        return existingDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    case SpecialFolder::Temp:
        return existingDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    }
    return {};
}

QString GetDesktopDir() {
    return GetSpecialFolder(SpecialFolder::Desktop);
}

QString perUserDataFolder() {
    // Independent of the application name the process set: tools and tests share the folder.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/Brevant/Tessmark/");
    QDir().mkpath(dir);
    return dir;
}

QString joinPath(const QString& first, const QString& second) {
    if (first.isEmpty())
        return second;
    QString tail = second;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return first.endsWith(QLatin1Char('/')) ? first + tail : first + QLatin1Char('/') + tail;
}

QString defaultInstallPath(const QString& exePath) {
    const QString exe = exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
    return joinPath(perUserDataFolder(), QFileInfo(exe).fileName());
}

bool copyExecutable(const QString& source, const QString& target) {
    // Removing the target first would destroy a source reached through another path.
    const QString same = QFileInfo(source).canonicalFilePath();
    if (!same.isEmpty() && same == QFileInfo(target).canonicalFilePath())
        return true;
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    if (!QFile::copy(source, target))
        return false;
    if (!QFile::setPermissions(target, QFile::permissions(source)))
        return false;
    // futimens needs only an open handle, so a read-only copy gets its time too.
    QFile copy(target);
    return copy.open(QIODevice::ReadOnly) &&
           copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
}

void CreateShortcut(const QString& target, const QString& linkFile, const QString& description,
                    const QString& arguments, const QString& workingDir, const QString& icon) {
    QString exec = execArgument(target);
    for (const QString& a : QProcess::splitCommand(arguments))
        exec += QLatin1Char(' ') + execArgument(a);

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(escapeValue(kProgramTitle));
    if (!description.isEmpty())
        text += QStringLiteral("Comment=%1\n").arg(escapeValue(description));
    text += QStringLiteral("Exec=%1\n").arg(escapeValue(exec));
    if (!workingDir.isEmpty())
        text += QStringLiteral("Path=%1\n").arg(escapeValue(workingDir));
    text += QStringLiteral("Icon=%1\n").arg(escapeValue(icon.isEmpty() ? programIconFile() : icon));
    text += QStringLiteral("Terminal=false\nCategories=Office;\n");

    // Replaces an existing entry in one step; the desktop shows either the old or the new one.
    QSaveFile f(linkFile);
    const QByteArray bytes = text.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther) ||
        !f.commit())
        throw DeployError(QStringLiteral("无法创建快捷方式 %1：%2")
                              .arg(QDir::toNativeSeparators(linkFile), f.errorString())
                              .toStdString());
}

QString simpleInstallDoneText() {
    return QStringLiteral("程序文件已经复制到系统默认目录，并且在桌面上创建了快捷方式\"%1\"")
        .arg(kProgramTitle);
}

QString simpleInstall(const QString& exePath, const QString& installPath) {
    QDir().mkpath(QFileInfo(installPath).absolutePath());
    if (!copyExecutable(exePath, installPath))
        throw DeployError(QStringLiteral("无法复制程序文件到 %1")
                              .arg(QDir::toNativeSeparators(installPath))
                              .toStdString());
    const QString entryName = kProgramTitle + QStringLiteral(".desktop");
    const QString description = QStringLiteral("Brevant公司%1").arg(kProgramTitle);

    // The applications menu is where Linux users look first; its folder is standard, so it is
    // made when missing.
    const QString menuDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(menuDir);
    const QString menuEntry = joinPath(menuDir, entryName);
    CreateShortcut(installPath, menuEntry, description, {}, {});
    const QString whereMenu = QDir::toNativeSeparators(menuEntry);

    // Without a desktop folder the entry goes nowhere else (never silently into the current
    // folder), and the message says so.
    const QString desktop = GetDesktopDir();
    if (desktop.isEmpty())
        return QStringLiteral("程序文件已经复制到系统默认目录，并且在应用程序菜单中创建了快捷方式"
                              "\"%1\"（%2）。\n没有找到桌面文件夹，所以桌面上没有快捷方式。")
            .arg(kProgramTitle, whereMenu);
    CreateShortcut(installPath, joinPath(desktop, entryName), description, {}, {});
    return simpleInstallDoneText() +
           QStringLiteral("\n应用程序菜单中也有了\"%1\"（%2）。").arg(kProgramTitle, whereMenu);
}

} // namespace tessmark
