#include "check_lists.h"

#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>

void CheckAllBox::nextCheckState() {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

namespace check_lists {

namespace {

QListWidgetItem* newItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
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
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
    list->viewport()->update();
}

void toggleAll(QListWidget* list) {
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    list->viewport()->update();
}

void removeChecked(QListWidget* list) {
    list->setUpdatesEnabled(false);
    {
        QSignalBlocker block(list);
        for (int i = list->count() - 1; i >= 0; --i)
            if (list->item(i)->checkState() == Qt::Checked)
                delete list->takeItem(i);
    }
    list->setUpdatesEnabled(true);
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
    QSignalBlocker block(list);
    list->setUpdatesEnabled(false);
    list->clear();
    for (const QString& t : texts)
        list->addItem(newItem(t));
    list->setUpdatesEnabled(true);
}

QStringList addMissing(QListWidget* list, const QStringList& items) {
    QSet<QString> held;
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
    QSignalBlocker block(list);
    const bool sorted = list->isSortingEnabled();
    list->setSortingEnabled(false);
    for (const QString& t : added)
        list->addItem(newItem(t));
    list->setSortingEnabled(sorted);
    if (sorted)
        list->sortItems(Qt::AscendingOrder);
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
