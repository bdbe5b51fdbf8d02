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
#include <optional>

class QAction;
class QActionGroup;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolBar;

namespace tessreport {

// The kinds the toolbox places, in its order.
inline constexpr ObjectKind kPlaceableKinds[] = {ObjectKind::Text,    ObjectKind::Barcode,
                                                 ObjectKind::Line,    ObjectKind::Rectangle,
                                                 ObjectKind::Ellipse, ObjectKind::Image};

class LabelSetup;
class ObjectList;
class PageView;
class PrintedView;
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
    QStringList UnprintableObjects() const override;
    void SetCounterPreview(ICounterPreview* preview) override;

    // The parts, for the window's tests and ours.
    DesignDocument* document() { return &doc; }
    DesignCanvas* canvas() const { return view; }
    PropertyPanel* properties() const { return props; }
    ObjectList* objectList() const { return objects; }
    ParametersPanel* parameters() const { return params; }
    LabelSetup* labelSetup() const { return setup; }
    PageView* preview() const { return previewView; }
    // The printer's dots beside the preview (shown with the preview page's 显示打印效果).
    PrintedView* printedPreview() const { return printedView; }
    // The status bar's line naming the objects that reach outside the label (empty when none).
    QString outsideText() const;
    QTabWidget* pages() const { return centre; }         // design, preview
    QTabWidget* sidePanels() const { return sidePages; } // properties, label, parameters
    // Actions by name ("undo", "copy", "alignLeft", "addText", ...).
    QAction* action(const QString& name) const { return actions.value(name); }

    // Esc in a field: the field shows the template's value again, nothing typed is kept.
    void revertPendingEdit();

    // Where the image tool asks for a file; tests replace it.
    std::function<QString(QWidget*)> chooseImageFile;

    // Commands (also behind the actions).
    // A new object in the visible part of the label, beside the last new one and never exactly
    // on top of another (the keyboard and toolbox double-click way).
    void addObject(ObjectKind kind);
    void addField(const QString& parameter);
    // A picture at `where`: its natural size at a point (an empty rect), or the given box;
    // without `where` in the visible part of the label.
    bool addImageFromFile(const QString& path, std::optional<QRectF> where = {});
    // The tools: an armed tool places its object where the user then clicks (default size)
    // or drags (that size) on the canvas. `field` names the parameter of a field.
    void armTool(ObjectKind kind, const QString& field = {});
    void disarmTool();
    bool isToolArmed() const { return armed.has_value(); }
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

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QAction* makeAction(const QString& name, const QString& text, const QKeySequence& key,
                        const QString& tip, std::function<void()> f);
    void buildActions();
    void buildLayout();
    void updateActions();
    void refreshPreview();
    void fillFieldMenu();
    void buildTools();
    void layOutToolbox();
    bool eventFilter(QObject* watched, QEvent* e) override;
    void place(QPointF from, QPointF to, bool dragged);
    QPointF freePlace(QSizeF size) const;
    static QString addActionName(ObjectKind kind);
    static QString toolActionName(ObjectKind kind);
    void addNew(ReportObject o, const QString& what);
    std::vector<int> unlockedSelection() const;
    void showMessage(const QString& text);
    void noteObjectsOutside();

    DesignDocument doc;
    ReportEngine* engine = nullptr;
    DesignCanvas* view;
    PropertyPanel* props;
    ObjectList* objects;
    ParametersPanel* params;
    LabelSetup* setup;
    PageView* previewView;
    QScrollArea* previewScroll;
    PrintedView* printedView;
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
    QLabel* outsideNote; // objects reaching outside the label
    bool clipboardHasObjects = false;
    QHash<QString, QAction*> actions;
    QActionGroup* tools = nullptr;
    std::optional<ObjectKind> armed;
    QString armedField;     // the parameter of an armed field tool
    ObjectId lastAdded = 0; // new objects go beside it
    bool fitOnShow = true;
};

} // namespace tessreport
