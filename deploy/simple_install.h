// Shell routines: special folders, the desktop shortcut and the simple install.
#pragma once

#include <QString>
#include <stdexcept>

namespace tessmark {

// Raised by the shell routines; the text names the file concerned.
class DeployError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SpecialFolder {
    Desktop,      // the user's desktop folder
    LocalAppData, // the user's local application data (~/.local/share)
    Applications, // the user's application-menu entries (~/.local/share/applications)
    Temp,         // the temporary folder
};

// The folder's path with a trailing '/', or empty when it is unknown or does not exist.
QString GetSpecialFolder(SpecialFolder folder);
QString GetDesktopDir(); // GetSpecialFolder(SpecialFolder::Desktop)

// The per-user data folder ~/.local/share/Brevant/Tessmark/ (trailing '/'); created when
// missing.
QString perUserDataFolder();
// FInstallPath: the per-user data folder joined with the file name of exePath (default: the
// running executable).
QString defaultInstallPath(const QString& exePath = {});
// Joins two path parts with exactly one '/' between them.
QString joinPath(const QString& first, const QString& second);

// Copies source over target (an existing target is replaced) and gives the copy the source's
// permissions and modification time. False when any step fails.
bool copyExecutable(const QString& source, const QString& target);

// Writes a freedesktop desktop entry (Type=Application, Terminal=false) at linkFile, replacing
// an existing one, and makes it executable. Exec runs target with arguments (split by
// QProcess::splitCommand), each quoted as the Exec key requires (paths with spaces); Path is
// workingDir when given. icon is a name from the icon theme or an absolute file; empty gives the
// program's own icon. Raises DeployError naming linkFile when it cannot be written.
void CreateShortcut(const QString& target, const QString& linkFile, const QString& description,
                    const QString& arguments, const QString& workingDir, const QString& icon = {});

// The text of the success message of the simple install.
QString
simpleInstallDoneText(); // "程序文件已经复制到系统默认目录，并且在桌面上创建了快捷方式\"Tessmark\""

// Copies exePath to installPath (overwriting; keeps the executable bit and the modification
// time), writes the program icon beside it and "Tessmark.desktop" into the applications menu
// (~/.local/share/applications) and on the desktop. Returns the message for the user: it says
// where the entries went, also when there is no desktop folder (then only the menu has one).
// Raises DeployError naming the file when the copy or an entry fails.
QString simpleInstall(const QString& exePath, const QString& installPath);

} // namespace tessmark
