// The main window: the template browser with its preview, the settings menu and the progress
// bar of the file transfers. The browser and the settings menu are classes of their own; the
// window's handlers call them.
#pragma once

#include "settings.h"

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

namespace tessmark {

class SettingsMenu;
class ViewerJournal;
class TemplateBrowser;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // args: the command line, parameter 0 being the program's full path.
    explicit TfmMain(const QStringList& args, QWidget* parent = nullptr);
    ~TfmMain() override;

    // True once the first activation has run (whatever its outcome).
    bool isActivated() const { return activated_; }
    // pt_id of the template shown in the preview, 0 when none.
    qint32 currentTemplateId() const;
    // True once a tick of the new-version timer has looked at a file list read from the server.
    bool versionListSeen() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Start-up and frame.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void CreateReportObjects();
    void DestroyReportObjects();
    void sbtSettingsClick();
    void buildControls();

    // Template browser.
    void ReloadTemplates();
    void cbxTemplateGroupSelect();
    void lbxTemplateListSelectionChange(bool user);
    void sbtNewPTClick();
    void sbtEditPTClick();
    void sbtCopyPTClick();
    void sbtDelPTClick();
    void tmFlashTimer();
    // The list read again: quietly when the window is activated, with errors shown on F5.
    void refreshTemplates(bool quiet);
    void templateActivated();
    void saveWindowState();

    // Template history (the list's context menu).
    void buildHistoryMenu();
    void showTemplateHistory(bool deleted, qint32 id);
    void showHistory();
    void showDeletedTemplates();
    // "打印记录": of every template (settings menu) or of the selected one (the list's menu).
    void showPrintJournal(qint32 templateId);

    // Settings menu: version check, publishing and installation.
    void tmNewVerTimer();
    void miCheckNewVerClick();
    void ShowFileProgress(int position);
    void miUploadSelfClick();
    void miUploadReportCtlClick();
    void miSimpleInstallClick();
    bool InstallReportControl();

    // Connection settings.
    bool reloadTemplatesOrAskConnection();
    void applySettings();
    void editConnectionSettings();
    void showPrinterProfiles();

    QStringList args_;
    AppSettings appSettings;
    bool activationQueued_ = false;
    bool activated_ = false;
    TemplateBrowser* browser;
    SettingsMenu* menu;
    // What the viewer prints to a label printer goes on the print journal through it.
    std::unique_ptr<ViewerJournal> viewerJournal;

    QWidget* pnTemplates;
    QComboBox* cbxTemplateGroup;
    QListWidget* lbxTemplateList;
    QToolButton* sbtNewPT;
    QToolButton* sbtEditPT;
    QToolButton* sbtCopyPT;
    QToolButton* sbtDelPT;
    QWidget* pnPreviewArea;
    QWidget* viewerSlot;
    QVBoxLayout* viewerSlotLayout;
    QLabel* lbPTName;
    QToolButton* sbtSettings;
    QListWidget* lbxApplyTo;
    QLabel* lbPTVisibility;
    QProgressBar* pb;
    QMenu* templateMenu;
    QAction* historyAction;
    QAction* templateJournalAction;
    QAction* deletedTemplatesAction;
    QTimer* tmFlash;
};

} // namespace tessmark
