#include "label_setup.h"

#include "color_button.h"
#include "core/limits.h"
#include "edit_ops.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

namespace tessreport {

LabelSetup::LabelSetup(DesignDocument* d, QWidget* parent)
    : QWidget(parent)
    , doc(d)
    , width(new QDoubleSpinBox)
    , height(new QDoubleSpinBox)
    , background(new ColorButton(true)) {
    auto* form = new QFormLayout;
    auto setup = [this](QDoubleSpinBox* s, const char* name, double min) {
        s->setObjectName(QLatin1String(name));
        s->setRange(min, limits::kMaxLabelMm);
        s->setDecimals(2);
        s->setSingleStep(0.5);
        s->setSuffix(tr(" 毫米"));
        // Every value typed applies at once; the field's edit is one undo step.
        s->setKeyboardTracking(true);
        connect(s->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this, s] {
            if (!updating)
                beginEdit(s);
        });
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] {
            if (updating)
                return;
            beginEdit(s);
            apply(editKey);
        });
        connect(s, &QDoubleSpinBox::editingFinished, this, [this, s] {
            if (pending == s)
                commitPendingEdit();
        });
    };
    setup(width, "label.width", 0.1);
    setup(height, "label.height", 0.1);
    form->addRow(tr("宽度"), width);
    form->addRow(tr("高度"), height);
    const char* names[] = {"label.marginLeft", "label.marginTop", "label.marginRight",
                           "label.marginBottom"};
    const QString labels[] = {tr("左边距"), tr("上边距"), tr("右边距"), tr("下边距")};
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QDoubleSpinBox;
        setup(margins[i], names[i], 0);
        form->addRow(labels[i], margins[i]);
    }
    background->setObjectName(QStringLiteral("label.background"));
    background->setToolTip(tr("标签底色；“无”为透明"));
    connect(background, &ColorButton::colorPicked, this, [this] {
        commitPendingEdit();
        apply(0);
    });
    form->addRow(tr("背景"), background);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addStretch();
    connect(doc, &DesignDocument::changed, this, [this] {
        if (!committing) { // changed elsewhere: the field edit is over
            pending = nullptr;
            editKey = 0;
        }
        refresh();
    });
    refresh();
}

void LabelSetup::refresh() {
    updating = true;
    const Label& l = doc->templ().label;
    const std::pair<QDoubleSpinBox*, double> fields[] = {{width, l.width},
                                                         {height, l.height},
                                                         {margins[0], l.margins.left},
                                                         {margins[1], l.margins.top},
                                                         {margins[2], l.margins.right},
                                                         {margins[3], l.margins.bottom}};
    for (const auto& [field, value] : fields)
        if (field != pending) // what is being typed stays as typed
            field->setValue(value);
    background->setColor(l.background);
    updating = false;
}

void LabelSetup::beginEdit(QDoubleSpinBox* field) {
    if (pending == field)
        return;
    commitPendingEdit();
    pending = field;
    editKey = doc->newMergeKey();
}

void LabelSetup::commitPendingEdit() {
    if (!pending)
        return;
    pending->interpretText(); // "12." becomes 12, the edit's last value
    pending = nullptr;
    editKey = 0;
    refresh();
}

void LabelSetup::revertPendingEdit() {
    const int key = std::exchange(editKey, 0);
    pending = nullptr;
    committing = true;
    doc->revertRun(key);
    committing = false;
    refresh();
}

void LabelSetup::apply(int mergeKey) {
    Template t = doc->templ();
    Label& l = t.label;
    l.width = edits::roundMm(width->value());
    l.height = edits::roundMm(height->value());
    l.margins = {edits::roundMm(margins[0]->value()), edits::roundMm(margins[1]->value()),
                 edits::roundMm(margins[2]->value()), edits::roundMm(margins[3]->value())};
    l.background = background->color();
    committing = true;
    doc->commitTemplate(std::move(t), tr("标签设置"), mergeKey);
    committing = false;
}

} // namespace tessreport
