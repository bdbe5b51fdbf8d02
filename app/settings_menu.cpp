// The settings menu and the deployment work behind it: the new-version timer and the update,
// publishing, the report component's installation and the simple install.
#include "settings_menu.h"

#include "build_info.h"
#include "command_line.h"
#include "error_report.h"
#include "message_box.h"
#include "publish.h"
#include "report_install.h"
#include "simple_install.h"
#include "upgrade.h"
#include "verified_download.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <climits>

namespace tessmark {

SettingsMenu::SettingsMenu(QWidget* window, QToolButton* sbtSettings, const QStringList& args,
                           Progress progress)
    : QObject(window)
    , window(window)
    , sbtSettings(sbtSettings)
    , args(args)
    , progress(std::move(progress)) {
    pmSys = new QMenu(window);
    pmSys->setObjectName(QStringLiteral("pmSys"));
    pmSys->setFont(window->font()); // a popup does not take its font from the window
    miUploadSelf = pmSys->addAction(QStringLiteral("上传新版本"));
    miUploadSelf->setObjectName(QStringLiteral("miUploadSelf"));
    miCheckNewVer = pmSys->addAction(QStringLiteral("检查新版本"));
    miCheckNewVer->setObjectName(QStringLiteral("miCheckNewVer"));
    miSimpleInstall = pmSys->addAction(QStringLiteral("简易安装"));
    miSimpleInstall->setObjectName(QStringLiteral("miSimpleInstall"));
    connectionSettingsAction = pmSys->addAction(QStringLiteral("连接设置…"));
    connectionSettingsAction->setObjectName(QStringLiteral("connectionSettingsAction"));
    printerProfilesAction = pmSys->addAction(QStringLiteral("打印机配置…"));
    printerProfilesAction->setObjectName(QStringLiteral("printerProfilesAction"));
    printJournalAction = pmSys->addAction(QStringLiteral("打印记录…"));
    printJournalAction->setObjectName(QStringLiteral("printJournalAction"));
    miSep2 = pmSys->addSeparator();
    miSep2->setObjectName(QStringLiteral("miSep2"));
    miUploadReportCtl = pmSys->addAction(QStringLiteral("上传报表控件"));
    miUploadReportCtl->setObjectName(QStringLiteral("miUploadReportCtl"));

    tmNewVer = new QTimer(window);
    tmNewVer->setObjectName(QStringLiteral("tmNewVer"));
    tmNewVer->setInterval(500);

    const QString exePath = args.value(0);
    FInstallPath = defaultInstallPath(exePath);
    FReportSetupPath = reportSetupPath(exePath);
}

SettingsMenu::~SettingsMenu() = default;

void SettingsMenu::useSettings(const AppSettings& settings) {
    appSettings = settings;
    // The old store stops and waits for its worker; the new one refreshes with the new settings.
    FFileServer.reset();
    FFileServer = std::make_unique<TFileServerManager>(appSettings);
}

void SettingsMenu::showUpgradeNotice() {
    const QString to = takeUpgradeMarker(args.value(0));
    if (!to.isEmpty())
        message_box::show(window, QStringLiteral("已升级到 %1").arg(to));
}

void SettingsMenu::applyMenuRules() {
    const bool admin = hasOption(args, QStringLiteral("admin"));
    miUploadSelf->setVisible(admin);
    miSimpleInstall->setEnabled(FInstallPath != args.value(0));
    miUploadReportCtl->setVisible(admin && QFileInfo::exists(FReportSetupPath));
    miSep2->setVisible(miUploadReportCtl->isVisible());
}

void SettingsMenu::popup() {
    // Right-aligned: the menu's right edge on the button's bottom-right corner.
    const QPoint corner =
        sbtSettings->mapToGlobal(QPoint(sbtSettings->width(), sbtSettings->height()));
    pmSys->popup(QPoint(corner.x() - pmSys->sizeHint().width(), corner.y()));
}

void SettingsMenu::stop() {
    tmNewVer->stop();
    FFileServer.reset(); // stops and waits for its worker
}

bool SettingsMenu::canUpdateItself() {
    if (selfUpdatable_ < 0)
        selfUpdatable_ = checkSelfUpdate(args.value(0)).possible ? 1 : 0;
    return selfUpdatable_ == 1;
}

void SettingsMenu::tmNewVerTimer() {
    // The first tick comes at the end of the window's first activation: the moment to say what
    // an update just installed. Marked first, since the box's own loop lets ticks through.
    if (!upgradeNoticeChecked_) {
        upgradeNoticeChecked_ = true;
        showUpgradeNotice();
    }
    if (tmNewVerTag != 0) {
        sbtSettings->setAutoRaise(!sbtSettings->autoRaise());
        return;
    }
    const bool listLoaded = FFileServer->IsLoaded();
    const QString stored = FFileServer->GetVersion(args.value(0), QLatin1String(BuildTarget));
    // An installation the system updates is not offered what it cannot install.
    if (isNewerVersion(stored, QLatin1String(BuildTime)) && canUpdateItself()) {
        tmNewVerTag = 1;
        sbtSettings->setToolTip(QStringLiteral("发现新版本"));
    }
    versionListSeen_ = versionListSeen_ || listLoaded;
}

void SettingsMenu::CheckNewVersion(bool quiet) {
    const SelfUpdateCheck self = checkSelfUpdate(args.value(0));
    if (!self.possible) {
        if (!quiet)
            message_box::show(window, updatedBySystemText(self.reason));
        return;
    }
    // Asked by the user: the list as the server holds it now, not as the worker last read it
    // (a build published a moment ago must be found). The background timer keeps the cache.
    if (!quiet) {
        QString error;
        if (!FFileServer->RefreshNow(error)) {
            message_box::show(window, QStringLiteral("不能检查新版本：%1").arg(error));
            return;
        }
    }
    // Only a list read from the server can say that nothing newer is there.
    const RefreshState state = FFileServer->refreshState();
    if (!state.lastError.isEmpty() || !state.loaded) {
        if (!quiet)
            message_box::show(window,
                              state.lastError.isEmpty()
                                  ? QStringLiteral("还没有读到文件服务器上的版本列表，请稍后再试")
                                  : QStringLiteral("不能检查新版本：%1").arg(state.lastError));
        return;
    }
    const QString stored = FFileServer->GetVersion(args.value(0), QLatin1String(BuildTarget));
    if (!isNewerVersion(stored, QLatin1String(BuildTime))) {
        if (!quiet)
            message_box::show(window, QStringLiteral("已经是最新的版本"));
        return;
    }
    if (message_box::confirm(window,
                             QStringLiteral("发现新版本（构建时间 %1），现在升级吗？").arg(stored),
                             message_box::Icon::Information))
        DownloadAndUpgrade();
}

void SettingsMenu::DownloadAndUpgrade() {
    QString error;
    const QString dest = downloadDestination(error, args.value(0));
    if (dest.isEmpty()) {
        message_box::show(window, error);
        return;
    }
    bool ok = false;
    try {
        ok = downloadUpdate(*FFileServer, dest, QLatin1String(BuildTarget),
                            QLatin1String(BuildTime), appSettings, progress, error);
    } catch (...) {
        progress(0);
        throw;
    }
    progress(0);
    if (!ok) {
        message_box::show(window,
                          error_report::fileServerText(QStringLiteral("下载新版本失败"), error));
        return;
    }
    message_box::show(window, QStringLiteral("新版本已经下载完毕，现在开始升级"));
    window->hide();
    const QStringList params = QStringList{QStringLiteral("-u")} + GetParams(args, 0, INT_MAX);
    if (!StartProgram(dest, params)) {
        // The old program stays: nothing has been replaced yet, and the build that would not
        // start goes (the next check downloads it again).
        removeDownload(dest);
        window->show();
        message_box::show(window, QStringLiteral("无法启动新版本程序 %1，升级失败").arg(dest),
                          message_box::Icon::Critical);
        return;
    }
    // The old instance ends normally: the window goes, the store's worker stops, and the
    // executable file is free to be replaced.
    QApplication::quit();
}

bool SettingsMenu::mayPublishThisBuild() {
    // Compared with what the server holds now: the cached list may be a minute old.
    QString error;
    if (!FFileServer->RefreshNow(error)) {
        message_box::show(window, error_report::fileServerText(QStringLiteral("上传失败"), error));
        return false;
    }
    const QString stored = FFileServer->GetVersion(args.value(0), QLatin1String(BuildTarget));
    const QString mine = QLatin1String(BuildTime);
    if (stored == mine) {
        message_box::show(window, QStringLiteral("文件服务器上已经是这个版本（构建时间 %1），"
                                                 "不用再上传")
                                      .arg(mine));
        return false;
    }
    if (isNewerVersion(stored, mine))
        return message_box::askYesNo(
            window, QStringLiteral("文件服务器上的版本（构建时间 %1）比这个程序（构建时间 %2）新。"
                                   "\n上传这个较旧的版本后，比它旧的安装会升级到它，更新的安装"
                                   "不会装它。\n仍要上传这个较旧的版本吗？")
                        .arg(stored, mine));
    return true;
}

void SettingsMenu::uploadNewVersion() {
    if (!mayPublishThisBuild())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->setEnabled(false);
    QString error;
    QString message;
    try {
        if (uploadSelf(*FFileServer, args.value(0), appSettings, progress, error))
            message = QStringLiteral("上传成功");
        else
            message = error_report::fileServerText(QStringLiteral("上传失败"), error);
    } catch (const std::exception& e) {
        message = QStringLiteral("上传失败：%1").arg(error_report::text(e));
    } catch (...) {
        // The window must come back in every case.
        message = QStringLiteral("上传失败：%1").arg(QStringLiteral("未知的错误"));
    }
    window->setEnabled(true);
    QApplication::restoreOverrideCursor();
    progress(0);
    // The new version is visible to this and other installations at the store's next refresh.
    FFileServer->RequestRefresh();
    message_box::show(window, message);
}

void SettingsMenu::uploadReportInstaller() {
    QString error;
    if (!uploadReportControl(*FFileServer, FReportSetupPath, appSettings, progress, error))
        message_box::show(window,
                          error_report::fileServerText(QStringLiteral("上传报表控件失败"), error));
    else
        message_box::show(
            window,
            QStringLiteral("报表控件 %1 已上传").arg(QString::fromUtf8(kReportSetupVersion)));
    FFileServer->RequestRefresh();
}

void SettingsMenu::installCopy() {
    // A program the system installed is in the menu already and updated by the system: a
    // self-updating copy beside it would be a second program under the same name.
    const SelfUpdateCheck self = checkSelfUpdate(args.value(0));
    if (!self.possible) {
        message_box::show(window, packagedInstallText(self.reason));
        return;
    }
    message_box::show(window, simpleInstall(args.value(0), FInstallPath));
}

bool SettingsMenu::InstallReportControl() {
    QString message;
    const bool ok = installReportComponent(*FFileServer, appSettings, progress, message);
    progress(0);
    if (!ok) {
        // A failed run has its own fixed text; a failed download gets what to do.
        message_box::show(window, message == reportInstallFailedText()
                                      ? message
                                      : error_report::fileServerText(
                                            QStringLiteral("下载报表控件的安装程序失败"), message));
    }
    return ok;
}

} // namespace tessmark
