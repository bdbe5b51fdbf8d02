// Label set-up: size, margins and background.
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
    bool hasPendingEdit() const { return pending != nullptr; }
    void applyPendingEdit();

private:
    void refresh();
    void apply();

    DesignDocument* doc;
    QDoubleSpinBox* width;
    QDoubleSpinBox* height;
    QDoubleSpinBox* margins[4];
    ColorButton* background;
    QDoubleSpinBox* pending = nullptr;
    bool updating = false;
};

} // namespace tessreport
