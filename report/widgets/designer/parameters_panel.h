// The template's parameters: add, rename (fields in texts and barcodes follow), remove (asks
// when fields use it), type, format and sample value; and, for the current parameter, the
// counter its value comes from, with the next value the program would print.
#pragma once

#include "document.h"
#include "report_engine.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace tessreport {

class ParametersPanel : public QWidget {
    Q_OBJECT
public:
    explicit ParametersPanel(DesignDocument* doc, QWidget* parent = nullptr);

    enum Column { NameColumn, TypeColumn, FormatColumn, SampleColumn };
    QTableWidget* table() const { return grid; }

    bool isEditPending() const;
    void commitPendingEdit();

    void addParameter();
    void removeParameter(int row);

    // The program's counters for the preview; null: none shown.
    void setCounterPreview(ICounterPreview* preview);
    // The counter of the current parameter: the group box (checkable) and its inputs.
    QGroupBox* counterBox() const { return counter; }

    // Asked before removing a parameter that fields use; tests answer it.
    std::function<bool(const QString& question)> confirm;
    // Told when an input is refused; tests read it.
    std::function<void(const QString& text)> warn;

private:
    void rebuild();
    void cellEdited(QTableWidgetItem* item);
    void typeChosen(int row, int type);
    void showCounter();
    void counterEdited();
    void askPreview();

    DesignDocument* doc;
    QTableWidget* grid;
    bool updating = false;

    QGroupBox* counter;
    QLineEdit* counterName;
    QLineEdit* counterPrefix;
    QSpinBox* counterWidth;
    QCheckBox* counterPerBatch;
    QCheckBox* counterSscc;
    QSpinBox* ssccExtension;
    QLabel* preview;
    ICounterPreview* previewSource = nullptr;
    int previewAsked = 0; // the latest question; older answers are dropped
};

} // namespace tessreport
