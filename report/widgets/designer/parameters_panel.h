// The template's parameters: add, rename (fields in texts and barcodes follow), remove (asks
// when fields use it), type, format and sample value.
#pragma once

#include "document.h"

#include <QWidget>
#include <functional>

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

    // Asked before removing a parameter that fields use; tests answer it.
    std::function<bool(const QString& question)> confirm;
    // Told when an input is refused; tests read it.
    std::function<void(const QString& text)> warn;

private:
    void rebuild();
    void cellEdited(QTableWidgetItem* item);
    void typeChosen(int row, int type);

    DesignDocument* doc;
    QTableWidget* grid;
    bool updating = false;
};

} // namespace tessreport
