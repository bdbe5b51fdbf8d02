// The template being designed, its undo stack and the selection. Every change goes through
// commit(): it replaces the engine's template with a new value and records both values, so
// undo puts back exactly the template that was there before.
#pragma once

#include "core/model.h"

#include <QObject>
#include <QUndoStack>
#include <vector>

namespace tessreport {

class ReportEngine;

// Objects carry no identity in the model; the designer gives each one an id that lives as
// long as the object, so selection and canvas items survive reordering, undo and redo.
using ObjectId = quint64;

struct Snapshot {
    Template templ;
    std::vector<ObjectId> ids; // one per object, same order
    bool operator==(const Snapshot&) const = default;
};

class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(QObject* parent = nullptr);

    // Binds to an engine (or none) and shows its template; forgets the undo history.
    void attach(ReportEngine* engine);
    ReportEngine* engine() const { return eng; }
    // Reads the engine's template anew; forgets the undo history.
    void reload();

    const Template& templ() const { return current.templ; }
    const Snapshot& snapshot() const { return current; }
    const std::vector<ObjectId>& ids() const { return current.ids; }
    int indexOf(ObjectId id) const;
    const ReportObject* object(ObjectId id) const;
    ObjectId newId() { return ++lastId; }

    // Records a change. Returns false (and changes nothing) when the new template would not
    // read back from its own text, or when nothing changed. `mergeKey` > 0 lets consecutive
    // commits with the same key (arrow-key moves) fold into one undo step.
    bool commit(Snapshot next, const QString& text, int mergeKey = 0);
    // Convenience: the same ids, a new template (objects neither added nor removed).
    bool commitTemplate(Template next, const QString& text, int mergeKey = 0);
    QString lastError() const { return error; }
    // A key of its own for one run of commits that make one undo step (a field edited as the
    // user types); never the same as a fixed key such as the arrow keys'.
    int newMergeKey() { return ++lastMergeKey; }
    // Takes back the run of commits made with `mergeKey` when it is the latest undo step: the
    // template is as before the run, and the run leaves no step behind.
    void revertRun(int mergeKey);

    QUndoStack* undoStack() { return &stack; }

    // Selection in the order the user picked the objects; the first one is the reference
    // for align and same-size.
    const std::vector<ObjectId>& selection() const { return selected; }
    std::vector<int> selectedIndexes() const; // ascending z-order
    void setSelection(std::vector<ObjectId> ids);
    bool isSelected(ObjectId id) const;

    // Used by the undo command: puts a snapshot in place without recording it.
    void restore(const Snapshot& s);

signals:
    // The template changed (edit, undo, redo, reload).
    void changed();
    // The set of objects was replaced wholesale (reload): views rebuild.
    void reloaded();
    void selectionChanged();

private:
    void publish(const Snapshot& s);
    void pruneSelection();

    ReportEngine* eng = nullptr;
    Snapshot current;
    std::vector<ObjectId> selected;
    QUndoStack stack;
    ObjectId lastId = 0;
    int lastMergeKey = 1000;
    QString error;
    bool publishing = false;
};

} // namespace tessreport
