// The designer control of the report component: a WYSIWYG label designer hosted by the
// program's designer window. Everything the user does goes into the attached engine's
// template through one undo stack.
#pragma once

#include "canvas.h"
#include "document.h"
#include "edit_ops.h"
#include "report_engine.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolBar;

namespace tessreport {

class LabelSetup;
class ObjectList;
class PageView;
class ParametersPanel;
class PropertyPanel;
class ReportEngine;

class LabelDesigner : public QWidget, public IDesigner {
    Q_OBJECT
public:
    explicit LabelDesigner(QWidget* parent = nullptr);
    ~LabelDesigner() override;

    // IDesigner
    QWidget* widget() override { return this; }
    // Throws std::invalid_argument for an engine that is not this component's.
    void AttachEngine(IReportEngine* engine) override;
    // "key=value;..." with grid=<mm>, snap=on|off, gridVisible=on|off, zoom=<percent>|fit.
    // Unknown keys are ignored, so newer hosts can pass more.
    void SetCreationSetting(const QString& setting) override;
    void Activate() override;
    IReportEngine* GetEditedEngine() override;
    void ReloadDesigner() override;
    bool IsTemplateEmpty() const override;
    bool HasPendingEdit() const override;
    void ApplyPendingEdit() override;

    // The parts, for the window's tests and ours.
    DesignDocument* document() { return &doc; }
    DesignCanvas* canvas() const { return view; }
    PropertyPanel* properties() const { return props; }
    ObjectList* objectList() const { return objects; }
    ParametersPanel* parameters() const { return params; }
    LabelSetup* labelSetup() const { return setup; }
    PageView* preview() const { return previewView; }
    QTabWidget* pages() const { return centre; }         // design, preview
    QTabWidget* sidePanels() const { return sidePages; } // properties, label, parameters
    // Actions by name ("undo", "copy", "alignLeft", "addText", ...).
    QAction* action(const QString& name) const { return actions.value(name); }

    // Where the image tool asks for a file; tests replace it.
    std::function<QString(QWidget*)> chooseImageFile;

    // Commands (also behind the actions).
    void addObject(ObjectKind kind);
    void addField(const QString& parameter);
    bool addImageFromFile(const QString& path);
    void deleteSelection();
    void copySelection();
    void cutSelection();
    void paste();
    void duplicateSelection();
    // Adds the clip's objects (and the parameters they need) as one undoable step, selected.
    void insertObjects(const Template& clip, const QString& undoText);
    void selectAll();
    void alignSelection(edits::Align how);
    void distributeSelection(Qt::Orientation o);
    void sameSizeSelection(Qt::Orientation o);
    void reorderSelection(edits::ZMove how);
    void rotateSelection();
    void toggleLock();

private:
    QAction* makeAction(const QString& name, const QString& text, const QKeySequence& key,
                        const QString& tip, std::function<void()> f);
    void buildActions();
    void buildLayout();
    void updateActions();
    void refreshPreview();
    void fillFieldMenu();
    void addNew(ReportObject o, const QString& what);
    std::vector<int> unlockedSelection() const;
    void showMessage(const QString& text);

    DesignDocument doc;
    ReportEngine* engine = nullptr;
    DesignCanvas* view;
    PropertyPanel* props;
    ObjectList* objects;
    ParametersPanel* params;
    LabelSetup* setup;
    PageView* previewView;
    QScrollArea* previewScroll;
    QTabWidget* centre;
    QTabWidget* sidePages;
    QToolBar* mainBar;
    QToolBar* toolbox;
    QMenu* fieldMenu;
    QDoubleSpinBox* gridStep;
    QLabel* positionLabel;
    QLabel* zoomLabel;
    QLabel* selectionLabel;
    QLabel* messageLabel;
    QHash<QString, QAction*> actions;
    bool fitOnShow = true;
};

} // namespace tessreport
