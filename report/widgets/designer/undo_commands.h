// Undo steps of the designer: each holds the whole template before and after, which makes
// undo exact by construction (the value-type model copies cheaply enough; images share their
// bytes through QByteArray's implicit sharing).
#pragma once

#include "document.h"

#include <QUndoCommand>

namespace tessreport {

class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(DesignDocument* doc, Snapshot before, Snapshot after, const QString& text,
                    int mergeKey);
    void undo() override;
    void redo() override;
    int id() const override { return key > 0 ? key : -1; }
    bool mergeWith(const QUndoCommand* other) override;
    const Snapshot& start() const { return before; }

private:
    DesignDocument* doc;
    Snapshot before;
    Snapshot after;
    int key;
};

} // namespace tessreport
