// Label set-up: size, margins and background. Values apply as they are typed; one field's
// edit is one undo step, Esc takes it back.
#pragma once

#include "document.h"

#include <QWidget>

class QDoubleSpinBox;

namespace tessreport {

class ColorButton;

class LabelSetup : public QWidget {
    Q_OBJECT
public:
    explicit LabelSetup(DesignDocument* doc, QWidget* parent = nullptr);
    bool isEditPending() const { return pending != nullptr; }
    void commitPendingEdit();
    // Shows the template's values again, dropping what was typed.
    void revertPendingEdit();

private:
    void refresh();
    void beginEdit(QDoubleSpinBox* field);
    // Commits the fields' values; mergeKey > 0 folds it into the field edit's undo step.
    void apply(int mergeKey);

    DesignDocument* doc;
    QDoubleSpinBox* width;
    QDoubleSpinBox* height;
    QDoubleSpinBox* margins[4];
    ColorButton* background;
    QDoubleSpinBox* pending = nullptr; // the field being edited
    int editKey = 0;                   // its undo step's merge key
    bool updating = false;             // the panel itself is setting the fields
    bool committing = false;           // a change of ours is going into the document
};

} // namespace tessreport
