// The designer's commands: the clipboard, arranging. Each builds the next template with the
// edits of edit_ops.h and commits it as one undo step.
#include "clipboard.h"
#include "label_designer.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>

namespace tessreport {

std::vector<int> LabelDesigner::unlockedSelection() const {
    std::vector<int> out;
    for (int i : doc.selectedIndexes())
        if (!doc.templ().objects[size_t(i)].locked)
            out.push_back(i);
    return out;
}

void LabelDesigner::deleteSelection() {
    const std::vector<int> gone = unlockedSelection();
    if (gone.empty()) {
        if (!doc.selection().empty())
            showMessage(tr("锁定的对象不能删除，请先解锁"));
        return;
    }
    Snapshot s = doc.snapshot();
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        s.templ.objects.erase(s.templ.objects.begin() + *it);
        s.ids.erase(s.ids.begin() + *it);
    }
    doc.commit(std::move(s), tr("删除"));
    if (gone.size() < doc.selection().size())
        showMessage(tr("锁定的对象未删除"));
}

void LabelDesigner::copySelection() {
    const std::vector<int> sel = doc.selectedIndexes();
    if (sel.empty())
        return;
    QApplication::clipboard()->setMimeData(clipboard::pack(doc.templ(), sel).release());
    showMessage(tr("已复制 %1 个对象").arg(sel.size()));
}

void LabelDesigner::cutSelection() {
    copySelection();
    deleteSelection();
}

void LabelDesigner::paste() {
    const std::optional<Template> clip = clipboard::unpack(QApplication::clipboard()->mimeData());
    if (!clip) {
        showMessage(tr("剪贴板里没有标签对象"));
        return;
    }
    insertObjects(*clip, tr("粘贴"));
}

void LabelDesigner::duplicateSelection() {
    const std::vector<int> sel = doc.selectedIndexes();
    if (sel.empty())
        return;
    // Through the clipboard's format, but without touching the clipboard.
    const auto mime = clipboard::pack(doc.templ(), sel);
    const std::optional<Template> clip = clipboard::unpack(mime.get());
    if (!clip)
        return;
    insertObjects(*clip, tr("再制"));
}

void LabelDesigner::insertObjects(const Template& clip, const QString& undoText) {
    Snapshot s = doc.snapshot();
    const std::vector<int> added = clipboard::pasteInto(s.templ, clip);
    std::vector<ObjectId> ids;
    for (size_t i = 0; i < added.size(); ++i)
        ids.push_back(doc.newId());
    s.ids.insert(s.ids.end(), ids.begin(), ids.end());
    if (doc.commit(std::move(s), undoText))
        doc.setSelection(ids);
}

void LabelDesigner::selectAll() {
    std::vector<ObjectId> all;
    for (size_t i = 0; i < doc.ids().size(); ++i)
        if (doc.templ().objects[i].visible)
            all.push_back(doc.ids()[i]);
    doc.setSelection(all);
}

void LabelDesigner::alignSelection(edits::Align how) {
    std::vector<int> order;
    for (ObjectId id : doc.selection())
        if (int i = doc.indexOf(id); i >= 0 && !doc.templ().objects[size_t(i)].locked)
            order.push_back(i);
    // The reference may be locked: it stays, the others follow it.
    if (!doc.selection().empty() && doc.selection().size() > 1) {
        const int ref = doc.indexOf(doc.selection().front());
        if (order.empty() || order.front() != ref)
            order.insert(order.begin(), ref);
    }
    Template t = doc.templ();
    edits::align(t, order, how);
    doc.commitTemplate(std::move(t), tr("对齐"));
}

void LabelDesigner::distributeSelection(Qt::Orientation o) {
    Template t = doc.templ();
    edits::distribute(t, unlockedSelection(), o);
    doc.commitTemplate(std::move(t), tr("等距分布"));
}

void LabelDesigner::sameSizeSelection(Qt::Orientation o) {
    std::vector<int> order;
    for (ObjectId id : doc.selection())
        if (int i = doc.indexOf(id); i >= 0)
            order.push_back(i);
    Template t = doc.templ();
    const Template before = t;
    edits::sameSize(t, order, o);
    // Locked objects keep their size.
    for (int i : order)
        if (before.objects[size_t(i)].locked)
            t.objects[size_t(i)] = before.objects[size_t(i)];
    doc.commitTemplate(std::move(t), o == Qt::Horizontal ? tr("同宽") : tr("同高"));
}

void LabelDesigner::reorderSelection(edits::ZMove how) {
    Snapshot s = doc.snapshot();
    edits::reorder(s, doc.selectedIndexes(), how);
    doc.commit(std::move(s), tr("调整层次"));
}

void LabelDesigner::rotateSelection() {
    Template t = doc.templ();
    edits::rotate90(t, unlockedSelection());
    doc.commitTemplate(std::move(t), tr("旋转"));
}

void LabelDesigner::toggleLock() {
    const std::vector<int> sel = doc.selectedIndexes();
    if (sel.empty())
        return;
    Template t = doc.templ();
    // Any unlocked one: lock all; all locked: unlock all.
    bool lock = false;
    for (int i : sel)
        lock = lock || !t.objects[size_t(i)].locked;
    for (int i : sel)
        t.objects[size_t(i)].locked = lock;
    doc.commitTemplate(std::move(t), lock ? tr("锁定") : tr("解锁"));
}

} // namespace tessreport
