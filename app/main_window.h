// The main window: the template browser with its preview, the settings menu and the progress
// bar of the file transfers.
#pragma once

#include "file_server.h"
#include "report_engine.h"
#include "settings.h"
#include "smart_db.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class QVBoxLayout;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // args: the command line, parameter 0 being the program's full path.
    explicit TfmMain(const QStringList& args, QWidget* parent = nullptr);
    ~TfmMain() override;

    // True once the first activation has run (whatever its outcome).
    bool isActivated() const { return activated_; }
    // pt_id of the template shown in the preview, 0 when none.
    qint32 currentTemplateId() const { return FReportTag; }
    // True once a tick of the new-version timer has looked at a file list read from the server.
    bool versionListSeen() const { return versionListSeen_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Start-up and frame.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void CreateReportObjects();
    void DestroyReportObjects();
    void sbtSettingsClick();

    // Template browser.
    void ReloadTemplates();
    void ReloadAndSelect(qint32 id);
    void FillGroups();
    void FillTemplateList();
    void ShowSelectedTemplate();
    void ShowVisibility(bool shown, bool visible);
    void SeedBaseTemplate();
    const PrintTemplate* findCached(qint32 id) const;
    void cbxTemplateGroupSelect();
    void lbxTemplateListSelectionChange(bool user);
    void sbtNewPTClick();
    void sbtEditPTClick();
    void sbtCopyPTClick();
    void sbtDelPTClick();
    void tmFlashTimer();

    // Template history (the list's context menu).
    void buildHistoryMenu();
    qint32 selectedTemplateId() const;
    void ShowTemplateHistory(bool deleted, qint32 id);
    void miHistoryClick();
    void miDeletedTemplatesClick();

    // Version check, publishing and installation.
    void tmNewVerTimer();
    void miCheckNewVerClick();
    void CheckNewVersion(bool quiet);
    bool canUpdateItself();
    void DownloadAndUpgrade();
    void ShowFileProgress(int position);
    void miUploadSelfClick();
    void miUploadReportCtlClick();
    void miSimpleInstallClick();
    bool InstallReportControl();

    // Connection settings.
    bool ReloadTemplatesOrAskConnection();
    void ApplySettings();
    void miConnectionSettingsClick();
    void miPrinterProfilesClick();

    void buildControls();

    QStringList args_;
    AppSettings FSettings;
    bool activationQueued_ = false;
    bool activated_ = false;

    std::unique_ptr<TSmartDB> FSmartDB;
    TemplateList FTemplateCache;
    std::unique_ptr<IReportEngine> FReport;
    qint32 FReportTag = 0; // the engine object's tag: pt_id of the template wanted or shown
    IPrintViewer* FViewer = nullptr;
    std::unique_ptr<TFileServerManager> FFileServer;
    QString FInstallPath;
    QString FReportSetupPath;

    QWidget* pnTemplates;
    QComboBox* cbxTemplateGroup;
    QListWidget* lbxTemplateList;
    QToolButton* sbtNewPT;
    QToolButton* sbtEditPT;
    QToolButton* sbtCopyPT;
    QToolButton* sbtDelPT;
    QWidget* pnPreviewArea;
    QWidget* pnViewerSlot;
    QVBoxLayout* viewerSlotLayout;
    QLabel* lbPTName;
    QToolButton* sbtSettings;
    QListWidget* lbxApplyTo;
    QLabel* lbPTVisibility;
    QProgressBar* pb;
    QMenu* pmSys;
    QAction* miUploadSelf;
    QAction* miCheckNewVer;
    QAction* miSimpleInstall;
    QAction* miConnectionSettings;
    QAction* miPrinterProfiles;
    QAction* miSep2;
    QAction* miUploadReportCtl;
    QMenu* pmTemplates;
    QAction* miHistory;
    QAction* miDeletedTemplates;
    QTimer* tmNewVer;
    QTimer* tmFlash;
    int tmNewVerTag = 0;     // 1 once a newer version has been seen
    int selfUpdatable_ = -1; // -1 not checked yet, else whether the program can replace itself
    bool versionListSeen_ = false;
};
