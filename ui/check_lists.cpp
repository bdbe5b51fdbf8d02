#include "check_lists.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <algorithm>

namespace tessmark {

void CheckAllBox::nextCheckState() {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

namespace check_lists {

namespace {

struct Entry {
    QString text;
    Qt::CheckState state = Qt::Unchecked;
};

// Replaces the items by entries, appended in their order. An item appended at the end knows its
// row; one that moved (inserted before it, removed before it, sorted) makes every later change
// of it search the whole list for its row, which at 30,000 items turns a 全选 into seconds.
void rebuild(QListWidget* list, const QList<Entry>& entries) {
    const QSignalBlocker block(list);
    const int scrolled = list->verticalScrollBar()->value();
    const bool sorted = list->isSortingEnabled();
    list->setSortingEnabled(false); // the entries come in the list's order
    list->setUpdatesEnabled(false);
    list->clear();
    QStringList texts;
    texts.reserve(entries.size());
    for (const Entry& e : entries)
        texts << e.text;
    list->addItems(texts); // one insertion for the view, not one per item
    {
        // The new rows are read when they are painted: no need to announce each change.
        const QSignalBlocker blockModel(list->model());
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(entries.at(i).state);
        }
    }
    list->setSortingEnabled(sorted);
    // The user goes on where the list was, not at its top.
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(scrolled);
    list->setUpdatesEnabled(true);
}

QList<Entry> entries(const QListWidget* list) {
    QList<Entry> r;
    r.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        r.append({list->item(i)->text(), list->item(i)->checkState()});
    return r;
}

// The order of a sorted list: QListWidgetItem compares display texts case-sensitively, as
// QString's operator< does (without its per-comparison QVariant copies).
bool before(const Entry& a, const Entry& b) {
    return a.text < b.text;
}

// Runs change on every item in one go. A sorted list would otherwise re-sort itself after each
// item (0.3 s for 30,000 items), and the view would hear of each item; a check mark never moves
// an item, so neither is needed.
template <typename F> void changeEveryItem(QListWidget* list, F change) {
    const bool sorted = list->isSortingEnabled();
    list->setSortingEnabled(false); // only the flag: nothing is sorted now or when it comes back
    {
        const QSignalBlocker block(list);
        const QSignalBlocker blockModel(list->model());
        for (int i = 0; i < list->count(); ++i)
            change(list->item(i));
    }
    list->setSortingEnabled(sorted);
    list->viewport()->update();
}

} // namespace

Qt::CheckState summary(const QListWidget* list) {
    if (list->count() == 0)
        return Qt::PartiallyChecked;
    const Qt::CheckState first = list->item(0)->checkState();
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->checkState() != first)
            return Qt::PartiallyChecked;
    return first;
}

void setAll(QListWidget* list, Qt::CheckState state) {
    changeEveryItem(list, [state](QListWidgetItem* item) { item->setCheckState(state); });
}

void toggleAll(QListWidget* list) {
    changeEveryItem(list, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

void removeChecked(QListWidget* list) {
    QList<Entry> kept = entries(list);
    kept.removeIf([](const Entry& e) { return e.state == Qt::Checked; });
    if (kept.size() != list->count())
        rebuild(list, kept);
}

QStringList texts(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

QStringList checkedTexts(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            result << list->item(i)->text();
    return result;
}

void fill(QListWidget* list, const QStringList& texts) {
    QList<Entry> fresh;
    fresh.reserve(texts.size());
    for (const QString& t : texts)
        fresh.append({t});
    if (list->isSortingEnabled())
        std::stable_sort(fresh.begin(), fresh.end(), before);
    rebuild(list, fresh);
}

void append(QListWidget* list, const QStringList& texts) {
    Q_ASSERT(!list->isSortingEnabled());
    const QSignalBlocker block(list);
    const int from = list->count();
    list->addItems(texts); // one insertion for the view, not one per item
    // Read when they are painted, as in rebuild().
    const QSignalBlocker blockModel(list->model());
    for (int i = from; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList addMissing(QListWidget* list, const QStringList& items) {
    QSet<QString> held;
    held.reserve(list->count() + items.size());
    for (int i = 0; i < list->count(); ++i)
        held.insert(list->item(i)->text().toCaseFolded());
    QStringList added;
    for (const QString& t : items) {
        const QString key = t.toCaseFolded();
        if (held.contains(key))
            continue;
        held.insert(key);
        added << t;
    }
    if (added.isEmpty())
        return added;
    // Appended, then sorted once (when the list is sorted), keeping every check mark.
    QList<Entry> all = entries(list);
    for (const QString& t : added)
        all.append({t});
    if (list->isSortingEnabled())
        std::stable_sort(all.begin(), all.end(), before);
    rebuild(list, all);
    return added;
}

QStringList filtered(const QStringList& all, const QString& filter) {
    if (filter.isEmpty())
        return all;
    const QString needle = filter.toLower();
    QStringList result;
    for (const QString& t : all)
        if (t.toLower().contains(needle))
            result << t;
    return result;
}

} // namespace check_lists

} // namespace tessmark
