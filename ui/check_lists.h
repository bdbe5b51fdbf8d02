// The rules the designer window's two check-list boxes share, and their check-all box.
#pragma once

#include <QCheckBox>
#include <QStringList>

class QListWidget;

namespace tessmark {

// A check-all box: tri-state for show, but a click only ever checks or unchecks it
// (an indeterminate box becomes checked).
class CheckAllBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

namespace check_lists {

// Empty list: indeterminate; all items alike: their state; else indeterminate.
Qt::CheckState summary(const QListWidget* list);
void setAll(QListWidget* list, Qt::CheckState state);
void toggleAll(QListWidget* list);
// Deletes the checked items, last to first, with redraw held.
void removeChecked(QListWidget* list);
QStringList texts(const QListWidget* list);
QStringList checkedTexts(const QListWidget* list);
// Replaces the items by texts, all unchecked.
void fill(QListWidget* list, const QStringList& texts);
// Adds texts after the last item, all unchecked, in their order (for a list not kept sorted).
void append(QListWidget* list, const QStringList& texts);
// Appends the items that the list does not hold yet (ignoring letter case), then sorts once.
// Returns what was added.
QStringList addMissing(QListWidget* list, const QStringList& items);
// Items containing filter, both lower-cased; an empty filter keeps all. Order kept.
QStringList filtered(const QStringList& all, const QString& filter);

} // namespace check_lists

} // namespace tessmark
