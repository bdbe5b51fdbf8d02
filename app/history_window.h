// The history of one template, and the deleted templates: the versions newest first, the
// selected one in the report component's viewer with what changed in it, and restoring it.
#pragma once

#include "report_engine.h"
#include "template_history.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace tessmark {

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        Versions, // the versions of one template; "恢复此版本" stores one over it
        Deleted,  // the deleted templates; "恢复此模板" stores one as a new template
    };
    // admin: the program runs with the administrator option (fixed templates may be restored).
    HistoryWindow(Mode mode, bool admin, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Shows the versions of template id (Mode::Versions) or the deleted templates
    // (Mode::Deleted) modally. Throws HistoryUnavailable, before anything is shown, when the
    // database keeps no history or this user may not read it.
    void showHistory(qint32 id = 0);

    // After showHistory: whether templates changed (the browser reloads) and the one to show.
    bool storeChanged() const { return storeChanged_; }
    qint32 templateToShow() const { return templateToShow_; }

    // The row shown in the viewer (-1 none) and whether its layout loaded.
    int shownRow() const { return shownRow_; }
    bool previewLoaded() const { return previewLoaded_; }

private:
    // One row of the list. Versions: row 0 is the template as it is now, then the versions
    // before each change, newest first; `made` is the change that produced the row's state
    // (none for the oldest kept, whose making was not recorded). Deleted: `made` is the
    // deletion.
    struct Entry {
        PrintTemplate state;
        std::optional<TemplateVersion> version; // the history row holding `state`, if any
        std::optional<TemplateVersion> made;
        bool contentLoaded = false;
    };

    void buildControls();
    void createViewer();
    // False when the template (Mode::Versions) is gone.
    bool loadEntries();
    void fillList();
    void showSelectedVersion();
    QString describeEntry(int row);
    const PrintTemplate& stateOf(int row);
    QString versionName(int row) const;
    bool mayRestore(int row) const;
    void restoreSelected();
    void restoreVersionAt(int row);
    void restoreDeletedAt(int row);

    Mode mode_;
    bool admin_;
    qint32 templateId_ = 0;
    TSmartDB db_;
    TemplateHistory history_{db_};
    std::vector<Entry> entries_;
    std::unique_ptr<IReportEngine> engine_;  // the version shown
    std::unique_ptr<IReportEngine> scratch_; // comparisons
    IPrintViewer* viewer_ = nullptr;
    // What the viewer prints to a label printer goes on the print journal, as the version shown.
    std::unique_ptr<IPrintJournal> journal_;
    int shownRow_ = -1;
    bool previewLoaded_ = false;
    bool storeChanged_ = false;
    qint32 templateToShow_ = 0;

    QLabel* introLabel;
    QTreeWidget* versionList;
    QLabel* versionTitle;
    QWidget* viewerPanel;
    QVBoxLayout* viewerLayout;
    QPlainTextEdit* changesText;
    QLabel* statusLabel;
    QPushButton* restoreButton;
    QPushButton* closeButton;
};

} // namespace tessmark
