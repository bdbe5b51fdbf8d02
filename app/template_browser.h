// The template browser that fills the main window: the group choice, the template list, the
// preview of the template shown with its apply-to list and production visibility, and what the
// four commands do to the store. It owns the template connection, the template cache and the
// engine object holding the template shown; the main window's handlers call it.
#pragma once

#include "report_engine.h"
#include "settings.h"
#include "smart_db.h"
#include "template_resolver.h"
#include "viewer_job.h"

#include <QObject>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QTimer;
class QToolButton;

namespace tessmark {

// The main window's controls the browser fills.
struct BrowserControls {
    QComboBox* cbxTemplateGroup;
    QListWidget* lbxTemplateList;
    QLabel* lbPTName;
    QListWidget* lbxApplyTo;
    QLabel* lbPTVisibility;
    QToolButton* sbtEditPT;
    QToolButton* sbtDelPT;
    QTimer* tmFlash;
};

class TemplateBrowser : public QObject {
    Q_OBJECT
public:
    // window: parent of the questions asked; admin: fixed templates may be edited and deleted.
    TemplateBrowser(QWidget* window, const BrowserControls& controls, bool admin);
    ~TemplateBrowser() override;

    // A new template connection for these settings (none is opened until the first query).
    void useSettings(const AppSettings& settings);
    // The engine object and the viewer showing it; the viewer's widget belongs to its Qt parent
    // until clearReportObjects deletes it.
    void setReportObjects(std::unique_ptr<IReportEngine> engine, IPrintViewer* viewer);
    void clearReportObjects();
    bool hasReportObjects() const { return FViewer && FReport; }
    IReportEngine* engine() const { return FReport.get(); }
    IPrintViewer* viewer() const { return FViewer; }

    // pt_id of the template wanted or shown, 0 when none.
    qint32 currentTemplateId() const { return FReportTag; }
    void setCurrentTemplateId(qint32 id) { FReportTag = id; }
    // pt_id of the list's selected template, 0 when none is selected.
    qint32 selectedTemplateId() const;
    // The stored template the viewer shows, with the text it loaded; none when it shows none.
    std::optional<ShownTemplate> shownTemplate() const;

    void ReloadTemplates();
    void ReloadAndSelect(qint32 id);
    // Reads the list again, keeping the group and the template shown when they are still
    // there; changes nothing on screen when the list is as it was.
    void refresh();
    // The group to show when no template is wanted (the one the user last chose).
    void setPreferredGroup(const QString& group) { preferredGroup = group; }
    QString currentGroup() const;
    void FillTemplateList();
    void ShowSelectedTemplate();
    // The user changed the list's selection.
    void selectionChanged();
    // Asks (naming the template as the store holds it now), then deletes the selected template
    // and shows its neighbour.
    void deleteSelected();
    // The template production would print the batch item with, read from the store now.
    Resolution resolveBatch(const BatchItem& item);
    // One tick of tmFlash: the visibility label swaps its colours.
    void flashVisibility();

private:
    void FillGroups();
    void ShowVisibility(bool shown, bool visible);
    void SeedBaseTemplate();
    const PrintTemplate* findCached(qint32 id) const;

    QWidget* window;
    BrowserControls c;
    bool admin;
    std::unique_ptr<TSmartDB> FSmartDB;
    TemplateList FTemplateCache;
    std::unique_ptr<IReportEngine> FReport;
    qint32 FReportTag = 0; // the engine object's tag: pt_id of the template wanted or shown
    ShownTemplate FShown;  // id 0: none loaded
    QString preferredGroup;
    IPrintViewer* FViewer = nullptr;
};

} // namespace tessmark
