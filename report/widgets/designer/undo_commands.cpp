#include "undo_commands.h"

namespace tessreport {

SnapshotCommand::SnapshotCommand(DesignDocument* d, Snapshot b, Snapshot a, const QString& text,
                                 int mergeKey)
    : QUndoCommand(text)
    , doc(d)
    , before(std::move(b))
    , after(std::move(a))
    , key(mergeKey) {}

void SnapshotCommand::undo() {
    doc->restore(before);
}

void SnapshotCommand::redo() {
    doc->restore(after);
}

bool SnapshotCommand::mergeWith(const QUndoCommand* other) {
    auto* o = static_cast<const SnapshotCommand*>(other);
    // Only runs of the same kind of step on the same objects fold together.
    if (o->key != key || o->before.ids != after.ids)
        return false;
    after = o->after;
    // A run that ends where it began (typed back, moved back) leaves no step.
    setObsolete(after == before);
    return true;
}

} // namespace tessreport
