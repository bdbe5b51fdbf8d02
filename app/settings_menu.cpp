// The main window's side of deployment: the new-version timer, the update, publishing, the
// report component's installation, the simple install and the connection settings.
#include "build_info.h"
#include "connection_dialog.h"
#include "error_report.h"
#include "main_window.h"
#include "message_box.h"
#include "publish.h"
#include "report_install.h"
#include "report_source.h"
#include "simple_install.h"
#include "upgrade.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <climits>

#include "command_line.h"

void TfmMain::ShowFileProgress(int position) {
    // Transfers block the UI thread: paint the bar now so it moves meanwhile.
    pb->setValue(position < 0 ? 0 : position);
    pb->repaint();
}

bool TfmMain::canUpdateItself() {
    if (selfUpdatable_ < 0)
        selfUpdatable_ = checkSelfUpdate(args_.value(0)).possible ? 1 : 0;
    return selfUpdatable_ == 1;
}

void TfmMain::tmNewVerTimer() {
    if (tmNewVerTag != 0) {
        sbtSettings->setAutoRaise(!sbtSettings->autoRaise());
        return;
    }
    const bool listLoaded = FFileServer->IsLoaded();
    const QString stored = FFileServer->GetVersion(args_.value(0), QLatin1String(BuildTarget));
    // An installation the system updates is not offered what it cannot install.
    if (isNewerVersion(stored, QLatin1String(BuildTime)) && canUpdateItself()) {
        tmNewVerTag = 1;
        sbtSettings->setToolTip(QStringLiteral("发现新版本"));
    }
    versionListSeen_ = versionListSeen_ || listLoaded;
}

void TfmMain::miCheckNewVerClick() {
    CheckNewVersion(false);
}

void TfmMain::CheckNewVersion(bool quiet) {
    const SelfUpdateCheck self = checkSelfUpdate(args_.value(0));
    if (!self.possible) {
        if (!quiet)
            message_box::show(this, updatedBySystemText(self.reason));
        return;
    }
    // Only a list read from the server can say that nothing newer is there.
    const RefreshState state = FFileServer->refreshState();
    if (!state.lastError.isEmpty() || !state.loaded) {
        if (!quiet)
            message_box::show(this,
                              state.lastError.isEmpty()
                                  ? QStringLiteral("还没有读到文件服务器上的版本列表，请稍后再试")
                                  : QStringLiteral("不能检查新版本：%1").arg(state.lastError));
        return;
    }
    const QString stored = FFileServer->GetVersion(args_.value(0), QLatin1String(BuildTarget));
    if (!isNewerVersion(stored, QLatin1String(BuildTime))) {
        if (!quiet)
            message_box::show(this, QStringLiteral("已经是最新的版本"));
        return;
    }
    if (message_box::confirm(this, QStringLiteral("发现新版本。现在升级吗？"),
                             message_box::Icon::Information))
        DownloadAndUpgrade();
}

void TfmMain::DownloadAndUpgrade() {
    QString error;
    const QString dest = downloadDestination(error, args_.value(0));
    if (dest.isEmpty()) {
        message_box::show(this, error);
        return;
    }
    bool ok = false;
    try {
        ok = downloadUpdate(
            *FFileServer, dest, QLatin1String(BuildTarget), FSettings,
            [this](int p) { ShowFileProgress(p); }, error);
    } catch (...) {
        pb->setValue(0);
        throw;
    }
    pb->setValue(0);
    if (!ok) {
        message_box::show(this,
                          error_report::fileServerText(QStringLiteral("下载新版本失败"), error));
        return;
    }
    message_box::show(this, QStringLiteral("新版本已经下载完毕，现在开始升级"));
    hide();
    const QStringList params = QStringList{QStringLiteral("-u")} + GetParams(args_, 0, INT_MAX);
    if (!StartProgram(dest, params)) {
        // The old program stays: nothing has been replaced yet.
        show();
        message_box::show(this, QStringLiteral("无法启动新版本程序 %1，升级失败").arg(dest),
                          message_box::Icon::Critical);
        return;
    }
    // The old instance ends normally: the window goes, the store's worker stops, and the
    // executable file is free to be replaced.
    QApplication::quit();
}

void TfmMain::miUploadSelfClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    QString error;
    QString message;
    try {
        if (uploadSelf(
                *FFileServer, args_.value(0), FSettings, [this](int p) { ShowFileProgress(p); },
                error))
            message = QStringLiteral("上传成功");
        else
            message = error_report::fileServerText(QStringLiteral("上传失败"), error);
    } catch (const std::exception& e) {
        message = QStringLiteral("上传失败：%1").arg(error_report::text(e));
    } catch (...) {
        // The window must come back in every case.
        message = QStringLiteral("上传失败：%1").arg(QStringLiteral("未知的错误"));
    }
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    pb->setValue(0);
    // The new version is visible to this and other installations at the store's next refresh.
    FFileServer->RequestRefresh();
    message_box::show(this, message);
}

void TfmMain::miUploadReportCtlClick() {
    QString error;
    if (!uploadReportControl(
            *FFileServer, FReportSetupPath, FSettings, [this](int p) { ShowFileProgress(p); },
            error))
        message_box::show(this,
                          error_report::fileServerText(QStringLiteral("上传报表控件失败"), error));
    FFileServer->RequestRefresh();
}

void TfmMain::miSimpleInstallClick() {
    message_box::show(this, SimpleInstall(args_.value(0), FInstallPath));
}

bool TfmMain::InstallReportControl() {
    QString message;
    const bool ok = ::InstallReportControl(
        *FFileServer, FSettings, [this](int p) { ShowFileProgress(p); }, message);
    pb->setValue(0);
    if (!ok) {
        // A failed run has its own fixed text; a failed download gets what to do.
        message_box::show(this, message == reportInstallFailedText()
                                    ? message
                                    : error_report::fileServerText(
                                          QStringLiteral("下载报表控件的安装程序失败"), message));
    }
    return ok;
}

bool TfmMain::ReloadTemplatesOrAskConnection() {
    for (;;) {
        try {
            ReloadTemplates();
            return true;
        } catch (const DbError& e) {
            // Only what other settings can mend is offered here; the rest is a plain error.
            if (!error_report::isConnectionFailure(e))
                throw;
            TfmConnectionSettings dialog(TfmConnectionSettings::Purpose::Retry,
                                         TfmConnectionSettings::problemText(e), this);
            if (!dialog.EditSettings())
                return false;
            ApplySettings();
        }
    }
}

void TfmMain::ApplySettings() {
    FSettings = settings::load();
    FSmartDB = std::make_unique<TSmartDB>(FSettings);
    // The old store stops and waits for its worker; the new one refreshes with the new settings.
    FFileServer = std::make_unique<TFileServerManager>(FSettings);
}

// The report component prints, so it keeps the printer profiles and their dialog.
void TfmMain::miPrinterProfilesClick() {
    report_source::component().ShowPrinterProfiles(this);
}

void TfmMain::miConnectionSettingsClick() {
    TfmConnectionSettings dialog(TfmConnectionSettings::Purpose::Menu, QString(), this);
    if (!dialog.EditSettings())
        return;
    ApplySettings();
    // The list comes from the server now set; without a viewer there is nothing to show it in.
    if (FViewer && !ReloadTemplatesOrAskConnection())
        close();
}
