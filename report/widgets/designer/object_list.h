// The objects in z-order, top-most first, with their names, visibility and lock; selecting
// here selects on the canvas and back.
#pragma once

#include "document.h"

#include <QTreeWidget>

namespace tessreport {

class ObjectList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ObjectList(DesignDocument* doc, QWidget* parent = nullptr);

    enum Column { NameColumn, KindColumn, VisibleColumn, LockedColumn };

private:
    void rebuild();
    void syncSelection();
    void itemEdited(QTreeWidgetItem* item, int column);
    void selectionEdited();

    DesignDocument* doc;
    bool updating = false;
};

} // namespace tessreport
