#include "object_list.h"

#include "edit_ops.h"

#include <QHeaderView>

namespace tessreport {
namespace {
constexpr int kIdRole = Qt::UserRole + 1;
}

ObjectList::ObjectList(DesignDocument* d, QWidget* parent)
    : QTreeWidget(parent)
    , doc(d) {
    setColumnCount(4);
    setHeaderLabels({tr("名称"), tr("类型"), tr("可见"), tr("锁定")});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setUniformRowHeights(true);
    header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int c : {KindColumn, VisibleColumn, LockedColumn})
        header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    setToolTip(tr("对象列表：上面的对象盖住下面的；双击名称可改名，勾选可见与锁定"));
    connect(doc, &DesignDocument::changed, this, &ObjectList::rebuild);
    connect(doc, &DesignDocument::selectionChanged, this, &ObjectList::syncSelection);
    connect(this, &QTreeWidget::itemChanged, this, &ObjectList::itemEdited);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &ObjectList::selectionEdited);
    rebuild();
}

void ObjectList::rebuild() {
    updating = true;
    const auto& objs = doc->templ().objects;
    const auto& ids = doc->ids();
    // Rows are reused, so a list of hundreds of objects keeps up with every edit.
    const int n = int(objs.size());
    while (topLevelItemCount() > n)
        delete takeTopLevelItem(topLevelItemCount() - 1);
    while (topLevelItemCount() < n) {
        auto* it = new QTreeWidgetItem(this);
        it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                     Qt::ItemIsUserCheckable);
    }
    for (int row = 0; row < n; ++row) {
        const size_t i = size_t(n - 1 - row); // top-most first
        const ReportObject& o = objs[i];
        QTreeWidgetItem* it = topLevelItem(row);
        it->setData(NameColumn, kIdRole, QVariant::fromValue(ids[i]));
        if (it->text(NameColumn) != o.name)
            it->setText(NameColumn, o.name);
        it->setText(KindColumn, edits::kindLabel(o.kind()));
        it->setCheckState(VisibleColumn, o.visible ? Qt::Checked : Qt::Unchecked);
        it->setCheckState(LockedColumn, o.locked ? Qt::Checked : Qt::Unchecked);
    }
    updating = false;
    syncSelection();
}

void ObjectList::syncSelection() {
    updating = true;
    QTreeWidgetItem* last = nullptr;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* it = topLevelItem(row);
        const bool sel = doc->isSelected(it->data(NameColumn, kIdRole).value<ObjectId>());
        if (it->isSelected() != sel)
            it->setSelected(sel);
        if (sel)
            last = it;
    }
    if (last)
        scrollToItem(last);
    updating = false;
}

void ObjectList::selectionEdited() {
    if (updating)
        return;
    std::vector<ObjectId> sel;
    // Keep the order of objects already picked, then the newly picked ones.
    for (ObjectId id : doc->selection())
        for (QTreeWidgetItem* it : selectedItems())
            if (it->data(NameColumn, kIdRole).value<ObjectId>() == id)
                sel.push_back(id);
    for (QTreeWidgetItem* it : selectedItems()) {
        const ObjectId id = it->data(NameColumn, kIdRole).value<ObjectId>();
        if (std::find(sel.begin(), sel.end(), id) == sel.end())
            sel.push_back(id);
    }
    doc->setSelection(sel);
}

void ObjectList::itemEdited(QTreeWidgetItem* it, int column) {
    if (updating)
        return;
    const int i = doc->indexOf(it->data(NameColumn, kIdRole).value<ObjectId>());
    if (i < 0)
        return;
    Template t = doc->templ();
    ReportObject& o = t.objects[size_t(i)];
    QString what;
    switch (column) {
    case NameColumn:
        o.name = it->text(NameColumn).trimmed();
        what = tr("改名");
        break;
    case VisibleColumn:
        o.visible = it->checkState(VisibleColumn) == Qt::Checked;
        what = o.visible ? tr("显示") : tr("隐藏");
        break;
    case LockedColumn:
        o.locked = it->checkState(LockedColumn) == Qt::Checked;
        what = o.locked ? tr("锁定") : tr("解锁");
        break;
    default:
        return;
    }
    // Rows stay (only texts and check marks change), so this is safe inside the signal.
    if (!doc->commitTemplate(std::move(t), what))
        rebuild();
}

} // namespace tessreport
