/*
 * Builds one editor per entry of the property table, placing each in the box group or in its
 * kind's group, and keeps those editors in step with the document's selection. An edit flows from
 * an editor through apply (a whole change) or applyTyped (a typed value) into commit. commit
 * copies the template, sets the property on every selected object of the matching kind and hands
 * the copy back to the document. A typed edit opens a pending field with a fresh merge key, so its
 * keystrokes fold into one undo step until commitPendingEdit closes it. The updating flag keeps
 * refresh from feeding its own writes back as edits, and committing tells the document's changed
 * handler that the change is this panel's.
 */
#include "property_panel.h"

#include "property_table.h"

#include "color_button.h"
#include "core/barcode.h"
#include "edit_ops.h"
#include "gs1_editor.h"
#include "image_file.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tessreport {
namespace {

using P = PropertyPanel::Property;

// The installed font families, read once per process and again only when the set changes. A
// QFontComboBox asks the font database about every family (writing systems, scalability) each
// time one is made, two per designer window: that was a good part of the window's opening.
const QStringList& fontFamilies() {
    // Shared by every call in the process; an empty list means it must be read again.
    static QStringList families;
    // Guards the connection so the clearing slot is connected only on the first call.
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                         [] { families.clear(); });
    }
    // True on the first call and after the font database changed, since the slot above empties the
    // cache.
    if (families.isEmpty())
        families = QFontDatabase::families();
    return families;
}

// Shows `family` in a font box; a family that is not installed is shown as it is named, so the
// box never claims a font the template does not use.
void showFamily(QComboBox* box, const QString& family) {
    // The missing family is put at index 0 and made current; a later call for the same name finds
    // that item, so it is not added twice.
    int i = box->findText(family);
    if (i < 0) {
        box->insertItem(0, family);
        i = 0;
    }
    box->setCurrentIndex(i);
}

// Ctrl+Enter or leaving the field commits a multi-line text.
class TextCommitFilter : public QObject {
public:
    TextCommitFilter(QObject* parent, std::function<void()> f)
        : QObject(parent)
        , commit(std::move(f)) {}
    // Focus loss commits but is not consumed, so the focus change goes on. Ctrl+Enter or
    // Ctrl+keypad Enter commits and is swallowed, so no line break goes into the text. Plain Enter
    // passes through and inserts a line.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusOut)
            commit();
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                (k->modifiers() & Qt::ControlModifier)) {
                commit();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> commit;
};

} // namespace

PropertyPanel::PropertyPanel(DesignDocument* d, QWidget* parent)
    : QWidget(parent)
    , doc(d)
    , props(allProperties()) {
    // The default chooser: a modal open dialog filtered to the image types the loader reads; an
    // empty result means cancelled.
    chooseImageFile = [](QWidget* w) {
        return QFileDialog::getOpenFileName(w, tr("载入图片"), QString(),
                                            tr("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
    };
    build();
    // The committing flag tells this panel's own commits apart. They keep the pending field, its
    // merge key and any refusal. All other changes drop them.
    connect(doc, &DesignDocument::changed, this, [this] {
        // Changed elsewhere (undo, the canvas): the field edit is over, every field shows the
        // template. Our own typing leaves the field being typed in alone.
        if (!committing) {
            pending = nullptr;
            editKey = 0;
            refused.clear();
        }
        refresh();
    });
    // Closes the field edit before showing the new selection, so the next keystroke opens a new
    // undo step and any refusal is reported now.
    connect(doc, &DesignDocument::selectionChanged, this, [this] {
        commitPendingEdit();
        refresh();
    });
    // First fill: shows the empty label, or the values of whatever is already selected.
    refresh();
}

void PropertyPanel::build() {
    auto* box = new QVBoxLayout(this);
    empty = new QLabel(tr("未选择对象。\n在画布上单击对象，或用工具栏添加对象。"));
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    box->addWidget(empty);
    problemLabel = new QLabel;
    problemLabel->setObjectName(QStringLiteral("problems"));
    problemLabel->setWordWrap(true);
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    box->addWidget(problemLabel);
    common = new QGroupBox(tr("位置与大小"));
    commonForm = new QFormLayout(common);
    // The position in this array must equal the ObjectKind value, because forms and kindGroups are
    // later indexed by size_t(kind) and refresh maps group k back with ObjectKind(k).
    const ObjectKind kinds[] = {ObjectKind::Text,      ObjectKind::Barcode, ObjectKind::Line,
                                ObjectKind::Rectangle, ObjectKind::Ellipse, ObjectKind::Image};
    std::vector<QFormLayout*> forms;
    for (ObjectKind k : kinds) {
        auto* g = new QGroupBox(Template::kindLabel(k));
        forms.push_back(new QFormLayout(g));
        kindGroups.push_back(g);
    }
    for (size_t i = 0; i < props.size(); ++i) {
        QWidget* e = makeEditor(int(i));
        // The key doubles as the object name, which the editor lookup and derived names such as
        // the field button's use.
        e->setObjectName(props[i].key);
        if (!props[i].tip.isEmpty())
            e->setToolTip(props[i].tip);
        editors.push_back(e);
        // A property with no kind goes into the box form and shows for any selection.
        QFormLayout* form = props[i].kind ? forms[size_t(*props[i].kind)] : commonForm;
        form->addRow(props[i].label, e);
        // Each multi-line text editor gets a field insertion button on the row below it.
        if (auto* text = qobject_cast<QPlainTextEdit*>(e))
            form->addRow(QString(), fieldButton(text));
        // The GS1 element editor sits right under the barcode data row. Its edits go through apply
        // with the data property's index, so each is a whole change of its own.
        if (props[i].key == QLatin1String("barcode.data")) {
            // A GS1 barcode's data, element by element; shown for the GS1 symbologies.
            gs1 = new Gs1ElementEditor;
            gs1->setObjectName(QStringLiteral("barcode.gs1"));
            form->addRow(gs1);
            connect(gs1, &Gs1ElementEditor::dataEdited, this,
                    [this, index = int(i)](const QString& data) { apply(index, data); });
        }
    }
    // Reached by the image.load name, not through the property list.
    auto* loadButton = new QPushButton(tr("载入图片…"));
    loadButton->setObjectName(QStringLiteral("image.load"));
    loadButton->setToolTip(tr("从文件载入 PNG、JPEG 或 SVG 图片，存入模板"));
    connect(loadButton, &QPushButton::clicked, this, &PropertyPanel::loadImage);
    forms[size_t(ObjectKind::Image)]->addRow(loadButton);
    box->addWidget(common);
    for (auto* g : kindGroups)
        box->addWidget(g);
    box->addStretch();
}

QWidget* PropertyPanel::makeEditor(int index) {
    const Property& p = props[size_t(index)];
    switch (p.type) {
    case Property::Double: {
        // The spin box range, step and tooltip come straight from the table entry; two decimals
        // are always shown.
        auto* s = new QDoubleSpinBox;
        s->setRange(p.min, p.max);
        s->setSingleStep(p.step);
        s->setDecimals(2);
        // Every value typed (and every arrow step) applies at once.
        s->setKeyboardTracking(true);
        // Listens to the spin box's inner line edit, whose textEdited fires only on user typing,
        // so text that is no number yet still opens the field's edit.
        connect(s->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [=, this] {
            if (!updating)
                beginEdit(s); // "12." is being typed: no value yet, but an edit
        });
        connect(s, &QDoubleSpinBox::valueChanged, this, [=, this](double v) {
            if (!updating)
                applyTyped(index, s, v);
        });
        // Only the pending box commits here, so an arrow step's focus loss does not close another
        // field's edit.
        connect(s, &QDoubleSpinBox::editingFinished, this, [=, this] {
            if (pending == s)
                commitPendingEdit();
        });
        return s;
    }
    case Property::Int: {
        auto* s = new QSpinBox;
        s->setRange(int(p.min), int(p.max));
        // Without keyboard tracking the value arrives only on Enter, focus loss or an arrow step,
        // and each arrives as a whole change through apply.
        s->setKeyboardTracking(false);
        connect(s, &QSpinBox::valueChanged, this, [=, this](int v) {
            if (!updating)
                apply(index, v);
        });
        return s;
    }
    case Property::Bool: {
        auto* c = new QCheckBox;
        connect(c, &QCheckBox::toggled, this, [=, this](bool on) {
            if (!updating)
                apply(index, on);
        });
        return c;
    }
    case Property::Color:
    case Property::OptionalColor: {
        // The same button serves both colour types; the flag marks whether the colour may be left
        // unset.
        auto* c = new ColorButton(p.type == Property::OptionalColor);
        connect(c, &ColorButton::colorPicked, this,
                [=, this](const QColor& col) { apply(index, QVariant::fromValue(col)); });
        return c;
    }
    case Property::Line: {
        auto* l = new QLineEdit;
        // textEdited fires only for user edits, not for setText in refresh, so no updating check
        // is needed.
        connect(l, &QLineEdit::textEdited, this,
                [=, this](const QString& text) { applyTyped(index, l, text); });
        connect(l, &QLineEdit::editingFinished, this, [=, this] {
            if (pending == l)
                commitPendingEdit();
        });
        return l;
    }
    case Property::Text: {
        auto* t = new QPlainTextEdit;
        // Tab moves focus on instead of typing a tab, and the focus loss commits the edit through
        // the filter.
        t->setTabChangesFocus(true);
        t->setMaximumHeight(64);
        // textChanged also fires for setPlainText in refresh, hence the updating check.
        connect(t, &QPlainTextEdit::textChanged, this, [=, this] {
            if (!updating)
                applyTyped(index, t, t->toPlainText());
        });
        t->installEventFilter(new TextCommitFilter(t, [=, this] {
            if (pending == t)
                commitPendingEdit();
        }));
        return t;
    }
    case Property::Font: {
        auto* f = new QComboBox;
        f->addItems(fontFamilies());
        // activated fires only on a user choice, so refresh's setCurrentIndex applies nothing.
        connect(f, &QComboBox::activated, this, [=, this](int i) { apply(index, f->itemText(i)); });
        return f;
    }
    case Property::Choice: {
        auto* c = new QComboBox;
        c->addItems(p.choices);
        // The stored value is the chosen row's index, so the table's choice list must be in the
        // order of the stored values.
        connect(c, &QComboBox::activated, this, [=, this](int i) { apply(index, i); });
        return c;
    }
    }
    // A type outside the cases above gets a blank widget.
    return new QWidget;
}

QToolButton* PropertyPanel::fieldButton(QPlainTextEdit* text) {
    // Binding a text or barcode to a parameter without knowing the field syntax.
    auto* b = new QToolButton;
    b->setObjectName(text->objectName() + QStringLiteral(".field"));
    b->setText(tr("插入字段"));
    b->setToolTip(tr("插入参数的字段 [#{参数名}#]，打印时填入该参数的值：\n"
                     "替换选中的文字，或插在光标处"));
    b->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(b);
    b->setMenu(menu);
    // The menu is rebuilt every time it opens, so it lists the template's parameters as they are
    // now.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, text] {
        menu->clear();
        const auto& ps = doc->templ().parameters;
        if (ps.empty())
            menu->addAction(tr("（没有参数，请先在“参数”页添加）"))->setEnabled(false);
        for (const Parameter& p : ps)
            menu->addAction(p.name, this, [this, text, name = p.name] {
                // insertText replaces the selection. refresh selects the whole text after loading
                // it, so a first insertion replaces it all.
                QTextCursor c = text->textCursor();
                c.insertText(kFieldOpen.toString() + name + kFieldClose.toString());
                text->setTextCursor(c);
                commitPendingEdit(); // the insertion is one step of its own
            });
    });
    return b;
}

// Table properties are found by key. Other named widgets, such as barcode.gs1, image.load or a
// .field button, are found by object name.
QWidget* PropertyPanel::editor(const QString& key) const {
    for (size_t i = 0; i < props.size(); ++i)
        if (props[i].key == key)
            return editors[i];
    return findChild<QWidget*>(key);
}

void PropertyPanel::commitPendingEdit() {
    if (!pending)
        return;
    // A spin box may hold text that is no value yet ("12."): it takes its value now, which
    // goes in through valueChanged as the last keystroke of the edit.
    if (auto* s = qobject_cast<QAbstractSpinBox*>(pending))
        s->interpretText();
    // Cleared before refresh so that refresh rewrites this field with the value the template now
    // holds.
    pending = nullptr;
    editKey = 0;
    // A refused value is reported once, at the edit's end. refresh runs first, so behind the
    // warning the field shows the stored value, not the refused text.
    if (!refused.isEmpty()) {
        const QString why = std::exchange(refused, QString());
        refresh();
        QMessageBox::warning(this, tr("属性"), tr("这个值不能使用：%1").arg(why));
    }
}

void PropertyPanel::revertPendingEdit() {
    // The merge key names every change made in this field's edit; revertRun takes them back as
    // one.
    const int key = std::exchange(editKey, 0);
    pending = nullptr;
    refused.clear();
    // Set so the changed handler leaves the already cleared state alone; the refresh below then
    // shows the template's values.
    committing = true;
    doc->revertRun(key);
    committing = false;
    refresh();
}

void PropertyPanel::beginEdit(QWidget* field) {
    // Later keystrokes in the same field keep its merge key and stay in one undo step.
    if (pending == field)
        return;
    // Switching fields closes the previous edit first, so each field's typing gets its own key.
    commitPendingEdit();
    pending = field;
    editKey = doc->newMergeKey();
}

void PropertyPanel::applyTyped(int index, QWidget* field, const QVariant& value) {
    beginEdit(field);
    // Refused while typing says nothing yet (the next key may mend it); the edit's end does.
    refused = commit(index, value, editKey) ? QString() : doc->lastError();
}

void PropertyPanel::apply(int index, const QVariant& value) {
    commitPendingEdit();
    // Merge key 0 makes this its own step. A refusal with no error text stays silent, and refresh
    // puts the field back to the stored value.
    if (!commit(index, value, 0) && !doc->lastError().isEmpty())
        QMessageBox::warning(this, tr("属性"), tr("这个值不能使用：%1").arg(doc->lastError()));
    refresh();
}

bool PropertyPanel::commit(int index, const QVariant& value, int mergeKey) {
    const Property& p = props[size_t(index)];
    // Works on a copy, so a refused change leaves the document as it was.
    Template t = doc->templ();
    bool any = false;
    for (int i : doc->selectedIndexes()) {
        ReportObject& o = t.objects[size_t(i)];
        // A kind's property skips selected objects of other kinds.
        if (p.kind && o.kind() != *p.kind)
            continue;
        p.set(o, value);
        any = true;
    }
    // No selected object takes this property: nothing to commit and nothing refused.
    if (!any)
        return true;
    committing = true;
    const bool ok = doc->commitTemplate(std::move(t), tr("修改%1").arg(p.label), mergeKey) ||
                    doc->lastError().isEmpty(); // nothing changed is no refusal
    committing = false;
    return ok;
}

void PropertyPanel::refresh() {
    // Everything written below runs under updating, so the editors' change signals apply nothing.
    const std::vector<int> sel = doc->selectedIndexes();
    const auto& objs = doc->templ().objects;
    updating = true;
    empty->setVisible(sel.empty());
    common->setVisible(!sel.empty());
    QStringList problems;
    if (problemsOf)
        for (ObjectId id : doc->selection()) {
            const QStringList found = problemsOf(id);
            const ReportObject* o = doc->object(id);
            for (const QString& why : found)
                problems << (doc->selection().size() > 1 && o
                                 ? QStringLiteral("%1：%2").arg(o->name, why)
                                 : why);
        }
    problemLabel->setText(
        problems.isEmpty() ? QString() : tr("不能按原样打印：\n%1").arg(problems.join(u'\n')));
    problemLabel->setVisible(!problems.isEmpty());
    // The reference values are the first picked object's (of each kind).
    std::vector<int> order;
    // Selection order, as template indexes; ids no longer in the template are dropped.
    for (ObjectId id : doc->selection())
        if (int i = doc->indexOf(id); i >= 0)
            order.push_back(i);
    // Group k shows only if the selection is not empty and all of it is of kind k. For a text and
    // a line together, both groups hide and only the box group stays.
    for (size_t k = 0; k < kindGroups.size(); ++k)
        kindGroups[k]->setVisible(!order.empty() &&
                                  std::all_of(order.begin(), order.end(), [&](int i) {
                                      return objs[size_t(i)].kind() == ObjectKind(k);
                                  }));
    // A name belongs to one object.
    if (QWidget* name = editor(QStringLiteral("name")))
        commonForm->setRowVisible(name, order.size() <= 1);
    for (size_t pi = 0; pi < props.size(); ++pi) {
        const Property& p = props[pi];
        const ReportObject* ref = nullptr;
        // The reference is the first object in selection order that carries this property; a
        // property with none is left as it is.
        for (int i : order)
            if (!p.kind || objs[size_t(i)].kind() == *p.kind) {
                ref = &objs[size_t(i)];
                break;
            }
        if (!ref)
            continue;
        const QVariant v = p.get(*ref);
        QWidget* w = editors[pi];
        if (w == pending)
            continue; // what is being typed stays as typed ("12." is not rewritten "12.00")
        if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
            s->setValue(v.toDouble());
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(v.toInt());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(v.toBool());
        else if (auto* c = qobject_cast<ColorButton*>(w))
            c->setColor(v.value<QColor>());
        else if (auto* l = qobject_cast<QLineEdit*>(w))
            l->setText(v.toString());
        else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            // Equal text is left untouched, so the cursor and selection in the field survive a
            // refresh.
            if (t->toPlainText() != v.toString()) {
                t->setPlainText(v.toString());
                // A field inserted now replaces the whole text, until a cursor is placed.
                t->selectAll();
            }
        } else if (auto* c = qobject_cast<QComboBox*>(w); c && p.type == Property::Font)
            showFamily(c, v.toString());
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(v.toInt());
    }
    // Also runs under updating, before the flag is cleared.
    refreshGs1(order);
    updating = false;
}

void PropertyPanel::refreshGs1(const std::vector<int>& order) {
    const auto& objs = doc->templ().objects;
    const BarcodeData* b = nullptr;
    // The first barcode in selection order supplies the GS1 editor's data.
    for (int i : order)
        if ((b = objs[size_t(i)].as<BarcodeData>()))
            break;
    // The element row shows only for a GS1 symbology; for other barcodes it hides.
    const bool shown = b && gs1Symbol(b->symbology);
    auto* form = static_cast<QFormLayout*>(kindGroups[size_t(ObjectKind::Barcode)]->layout());
    form->setRowVisible(gs1, shown);
    if (shown)
        gs1->show(b->data, b->symbology, doc->templ());
}

void PropertyPanel::loadImage() {
    // A null chooser or a cancelled dialog gives an empty path, which changes nothing.
    const QString path = chooseImageFile ? chooseImageFile(this) : QString();
    if (path.isEmpty())
        return;
    ImageData img;
    QString error;
    // A file that cannot be read is reported and the template is left as it is.
    if (!readImageFile(path, img, nullptr, &error)) {
        QMessageBox::warning(this, tr("载入图片"), error);
        return;
    }
    Template t = doc->templ();
    bool any = false;
    // Every selected image object takes the same image; other kinds are skipped, and nothing is
    // committed when no image is selected.
    for (int i : doc->selectedIndexes())
        if (auto* d = t.objects[size_t(i)].as<ImageData>()) {
            d->format = img.format;
            d->data = img.data;
            any = true;
        }
    if (any)
        doc->commitTemplate(std::move(t), tr("载入图片"));
}

} // namespace tessreport
