// The settings menu of the main window and the work behind it: the new-version timer and the
// update, publishing the program and the report component's installer, installing the report
// component, the simple install. It owns the file-server store; the main window's handlers
// call it, and its transfers report to the window's progress bar.
#pragma once

#include "file_server.h"
#include "settings.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

namespace tessmark {

class SettingsMenu : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(int position)>;
    // Builds pmSys (a child of window) for sbtSettings. args: the command line, parameter 0
    // being the program's full path.
    SettingsMenu(QWidget* window, QToolButton* sbtSettings, const QStringList& args,
                 Progress progress);
    ~SettingsMenu() override;

    QMenu* pmSys;
    QAction* miUploadSelf;
    QAction* miCheckNewVer;
    QAction* miSimpleInstall;
    QAction* connectionSettingsAction;
    QAction* printerProfilesAction;
    QAction* printJournalAction;
    QAction* miSep2;
    QAction* miUploadReportCtl;
    QTimer* tmNewVer;

    // A new file-server store for these settings; the old one stops and waits for its worker.
    void useSettings(const AppSettings& settings);
    // The menu's rules, evaluated once when the window is created.
    void applyMenuRules();
    // Pops the menu up right-aligned under sbtSettings.
    void popup();
    void stop();

    // One tick of tmNewVer: looks for a newer build, then blinks sbtSettings.
    void tmNewVerTimer();
    void CheckNewVersion(bool quiet);
    // "上传新版本", "上传报表控件" and "简易安装".
    void uploadNewVersion();
    void uploadReportInstaller();
    void installCopy();
    // After the first start of a build the upgrade mode installed: "已升级到 <BuildTime>".
    void showUpgradeNotice();
    // Fetches and runs the report component's installer; true when it ran and succeeded.
    bool InstallReportControl();

    // True once a tick of the new-version timer has looked at a file list read from the server.
    bool versionListSeen() const { return versionListSeen_; }

private:
    bool canUpdateItself();
    // Before "上传新版本": an equal build on the server is said so, an older one asks.
    bool mayPublishThisBuild();
    void DownloadAndUpgrade();

    QWidget* window;
    QToolButton* sbtSettings;
    QStringList args;
    Progress progress;
    AppSettings appSettings;
    std::unique_ptr<TFileServerManager> FFileServer;
    QString FInstallPath;
    QString FReportSetupPath;
    int tmNewVerTag = 0;     // 1 once a newer version has been seen
    int selfUpdatable_ = -1; // -1 not checked yet, else whether the program can replace itself
    bool versionListSeen_ = false;
    bool upgradeNoticeChecked_ = false;
};

} // namespace tessmark
