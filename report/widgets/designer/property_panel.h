// Every property of the selected objects. The box properties apply to all selected objects;
// a kind's group shows while every selected object is of that kind, and the name only for one
// object, so the panel never shows one object's values beside another's. A value applies as it is
// typed, and the canvas follows; one field's edit, until Enter or leaving the field, is one
// undo step and the designer's pending edit. Esc takes the whole edit back.
#pragma once

#include "document.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QFormLayout;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace tessreport {

class Gs1ElementEditor;

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignDocument* doc, QWidget* parent = nullptr);

    bool isEditPending() const { return pending != nullptr; }
    void commitPendingEdit();
    // Shows the template's values again, dropping what was typed.
    void revertPendingEdit();
    // The editor of a property by key ("x", "text.fontSize", ...), for tests and shortcuts.
    QWidget* editor(const QString& key) const;

    // Where the image button asks for a file; tests replace it.
    std::function<QString(QWidget*)> chooseImageFile;
    // Why an object cannot be printed exactly (the canvas knows); shown above its properties.
    std::function<QStringList(ObjectId)> problemsOf;
    QLabel* problemText() const { return problemLabel; }

    struct Property {
        std::optional<ObjectKind> kind; // none: every object
        QString key;
        QString label;
        enum Type { Double, Int, Bool, Color, OptionalColor, Line, Text, Font, Choice } type;
        std::function<QVariant(const ReportObject&)> get;
        std::function<void(ReportObject&, const QVariant&)> set;
        QStringList choices;
        double min = 0, max = 1000, step = 0.1;
        QString tip;
    };

private:
    void build();
    QWidget* makeEditor(int index);
    void refresh();
    // One whole change (a check box, a colour); ends any field edit first.
    void apply(int index, const QVariant& value);
    // A value typed into `field`: the first one opens the field's edit (one undo step).
    void applyTyped(int index, QWidget* field, const QVariant& value);
    void beginEdit(QWidget* field);
    bool commit(int index, const QVariant& value, int mergeKey);
    void refreshGs1(const std::vector<int>& order);
    void loadImage();
    // "插入字段": a menu of the template's parameters that inserts a field into `text`.
    QToolButton* fieldButton(QPlainTextEdit* text);

    DesignDocument* doc;
    std::vector<Property> props;
    std::vector<QWidget*> editors;
    QGroupBox* common = nullptr;
    QFormLayout* commonForm = nullptr;
    std::vector<QGroupBox*> kindGroups; // by ObjectKind
    QLabel* empty = nullptr;
    QLabel* problemLabel = nullptr;
    Gs1ElementEditor* gs1 = nullptr;
    QWidget* pending = nullptr; // the field being edited
    int editKey = 0;            // its undo step's merge key
    QString refused;            // why the last value typed could not be used
    bool updating = false;      // the panel itself is setting the fields
    bool committing = false;    // a change of ours is going into the document
};

} // namespace tessreport
