#include "document.h"

#include "core/template_format.h"
#include "engine/report_engine_impl.h"
#include "undo_commands.h"

#include <QPointer>
#include <algorithm>

namespace tessreport {

DesignDocument::DesignDocument(QObject* parent)
    : QObject(parent) {}

void DesignDocument::attach(ReportEngine* engine) {
    eng = engine;
    if (eng) {
        // A template loaded into the engine behind our back (the window loads, then reloads
        // us; a tool may not) is shown at once rather than overwritten by the next edit. The
        // engine may outlive us or die first, so the listener checks we are still its user
        // and never the other way round.
        QPointer<DesignDocument> self(this);
        eng->setChangeListener([self, engine] {
            if (self && self->eng == engine && !self->publishing)
                self->reload();
        });
    }
    reload();
}

void DesignDocument::reload() {
    stack.clear();
    current.templ = eng ? eng->templ() : Template();
    current.ids.clear();
    for (size_t i = 0; i < current.templ.objects.size(); ++i)
        current.ids.push_back(newId());
    selected.clear();
    emit reloaded();
    emit changed();
    emit selectionChanged();
}

int DesignDocument::indexOf(ObjectId id) const {
    const auto it = std::find(current.ids.begin(), current.ids.end(), id);
    return it == current.ids.end() ? -1 : int(it - current.ids.begin());
}

const ReportObject* DesignDocument::object(ObjectId id) const {
    const int i = indexOf(id);
    return i < 0 ? nullptr : &current.templ.objects[size_t(i)];
}

bool DesignDocument::commit(Snapshot next, const QString& text, int mergeKey) {
    error.clear();
    if (next == current)
        return false;
    if (!eng) {
        error = tr("没有连接引擎");
        return false;
    }
    // What the engine hands out must always load again: refuse any edit that would not.
    Template check;
    if (!format::read(format::write(next.templ, format::Style::Compact), check, &error))
        return false;
    stack.push(new SnapshotCommand(this, current, std::move(next), text, mergeKey));
    return true;
}

bool DesignDocument::commitTemplate(Template next, const QString& text, int mergeKey) {
    Snapshot s{std::move(next), current.ids};
    return commit(std::move(s), text, mergeKey);
}

void DesignDocument::revertRun(int mergeKey) {
    if (mergeKey <= 0 || stack.index() == 0 || stack.index() != stack.count())
        return;
    const auto* top = static_cast<const SnapshotCommand*>(stack.command(stack.index() - 1));
    if (top->id() != mergeKey)
        return;
    // Merged into the run, the step ends where it began and is dropped as obsolete.
    commit(top->start(), top->text(), mergeKey);
}

void DesignDocument::restore(const Snapshot& s) {
    publish(s);
}

void DesignDocument::publish(const Snapshot& s) {
    current = s;
    if (eng) {
        publishing = true;
        eng->setTemplate(current.templ);
        publishing = false;
    }
    emit changed();
    pruneSelection();
}

std::vector<int> DesignDocument::selectedIndexes() const {
    std::vector<int> out;
    for (ObjectId id : selected)
        if (int i = indexOf(id); i >= 0)
            out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
}

void DesignDocument::setSelection(std::vector<ObjectId> ids) {
    std::vector<ObjectId> clean;
    for (ObjectId id : ids)
        if (indexOf(id) >= 0 && std::find(clean.begin(), clean.end(), id) == clean.end())
            clean.push_back(id);
    if (clean == selected)
        return;
    selected = std::move(clean);
    emit selectionChanged();
}

bool DesignDocument::isSelected(ObjectId id) const {
    return std::find(selected.begin(), selected.end(), id) != selected.end();
}

void DesignDocument::pruneSelection() {
    std::vector<ObjectId> keep;
    for (ObjectId id : selected)
        if (indexOf(id) >= 0)
            keep.push_back(id);
    if (keep != selected) {
        selected = std::move(keep);
        emit selectionChanged();
    }
}

} // namespace tessreport
