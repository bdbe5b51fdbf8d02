// Every property of the selected objects. The box properties apply to all selected objects;
// each kind's group applies to the selected objects of that kind. A value being typed is a
// pending edit until Enter, leaving the field, or ApplyPendingEdit commits it.
#pragma once

#include "document.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;

namespace tessreport {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignDocument* doc, QWidget* parent = nullptr);

    bool hasPendingEdit() const { return pending != nullptr; }
    void applyPendingEdit();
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
    void apply(int index, const QVariant& value);
    QVariant editorValue(int index) const;
    void loadImage();

    DesignDocument* doc;
    std::vector<Property> props;
    std::vector<QWidget*> editors;
    QGroupBox* common = nullptr;
    std::vector<QGroupBox*> kindGroups; // by ObjectKind
    QLabel* empty = nullptr;
    QLabel* problemLabel = nullptr;
    QWidget* pending = nullptr;
    bool updating = false;
};

} // namespace tessreport
