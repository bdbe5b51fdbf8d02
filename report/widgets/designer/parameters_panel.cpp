#include "parameters_panel.h"

#include "core/values.h"
#include "edit_ops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace tessreport {
namespace {

const QStringList& typeNames() {
    static const QStringList names{QStringLiteral("文本"), QStringLiteral("整数"),
                                   QStringLiteral("小数"), QStringLiteral("日期时间")};
    return names;
}

// The table's open cell editor can be committed from outside (ApplyPendingEdit).
class ParameterTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    void commitOpenEditor() {
        if (!editing())
            return;
        // The type column's combo boxes are not editable, so the one line edit is the editor.
        for (QLineEdit* w : viewport()->findChildren<QLineEdit*>())
            if (w->isVisible()) {
                commitData(w);
                closeEditor(w, QAbstractItemDelegate::NoHint);
                return;
            }
    }
};

} // namespace

ParametersPanel::ParametersPanel(DesignDocument* d, QWidget* parent)
    : QWidget(parent)
    , doc(d)
    , grid(new ParameterTable(0, 4))
    , counter(new QGroupBox(tr("取自计数器")))
    , counterName(new QLineEdit)
    , counterPrefix(new QLineEdit)
    , counterWidth(new QSpinBox)
    , counterPerBatch(new QCheckBox(tr("按批号分别计数")))
    , counterSscc(new QCheckBox(tr("生成 SSCC（扩展位 + 厂商识别代码 + 序号 + 校验位）")))
    , ssccExtension(new QSpinBox)
    , preview(new QLabel) {
    confirm = [this](const QString& q) {
        return QMessageBox::question(this, tr("删除参数"), q) == QMessageBox::Yes;
    };
    warn = [this](const QString& text) { QMessageBox::warning(this, tr("参数"), text); };
    grid->setHorizontalHeaderLabels({tr("名称"), tr("类型"), tr("格式"), tr("示例值")});
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setToolTip(tr("打印时按名称填入的值。格式：小数/整数如 #,##0.00，日期如 yyyy-MM-dd；"
                        "示例值用于画布与预览"));
    auto* add = new QPushButton(tr("添加参数"));
    add->setObjectName(QStringLiteral("parameters.add"));
    auto* remove = new QPushButton(tr("删除参数"));
    remove->setObjectName(QStringLiteral("parameters.remove"));
    connect(add, &QPushButton::clicked, this, &ParametersPanel::addParameter);
    connect(remove, &QPushButton::clicked, this, [this] { removeParameter(grid->currentRow()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    counter->setObjectName(QStringLiteral("parameters.counter"));
    counter->setCheckable(true);
    counter->setToolTip(tr("打印时按计数器依次取号，号码永不重复；打印请求不能另给此参数的值"));
    counterName->setObjectName(QStringLiteral("parameters.counter.name"));
    counterName->setMaxLength(kMaxCounterNameChars);
    counterPrefix->setObjectName(QStringLiteral("parameters.counter.prefix"));
    counterWidth->setObjectName(QStringLiteral("parameters.counter.width"));
    counterWidth->setRange(0, kMaxCounterWidth);
    counterWidth->setSpecialValueText(tr("不补零"));
    counterPerBatch->setObjectName(QStringLiteral("parameters.counter.perBatch"));
    counterSscc->setObjectName(QStringLiteral("parameters.counter.sscc"));
    ssccExtension->setObjectName(QStringLiteral("parameters.counter.extension"));
    ssccExtension->setRange(0, 9);
    preview->setObjectName(QStringLiteral("parameters.counter.preview"));
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* form = new QFormLayout(counter);
    form->addRow(tr("计数器名称"), counterName);
    form->addRow(tr("前缀"), counterPrefix);
    form->addRow(tr("位数"), counterWidth);
    form->addRow(QString(), counterPerBatch);
    form->addRow(QString(), counterSscc);
    form->addRow(tr("SSCC 扩展位"), ssccExtension);
    form->addRow(tr("下一个值"), preview);
    connect(counter, &QGroupBox::toggled, this, [this] { counterEdited(); });
    connect(counterName, &QLineEdit::editingFinished, this, [this] { counterEdited(); });
    connect(counterPrefix, &QLineEdit::editingFinished, this, [this] { counterEdited(); });
    connect(counterWidth, &QSpinBox::valueChanged, this, [this] { counterEdited(); });
    connect(counterPerBatch, &QCheckBox::toggled, this, [this] { counterEdited(); });
    connect(counterSscc, &QCheckBox::toggled, this, [this] { counterEdited(); });
    connect(ssccExtension, &QSpinBox::valueChanged, this, [this] { counterEdited(); });
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid);
    box->addLayout(buttons);
    box->addWidget(counter);
    connect(grid, &QTableWidget::itemChanged, this, &ParametersPanel::cellEdited);
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { showCounter(); });
    connect(doc, &DesignDocument::changed, this, &ParametersPanel::rebuild);
    rebuild();
}

bool ParametersPanel::isEditPending() const {
    return static_cast<ParameterTable*>(grid)->editing();
}

void ParametersPanel::commitPendingEdit() {
    static_cast<ParameterTable*>(grid)->commitOpenEditor();
}

void ParametersPanel::rebuild() {
    updating = true;
    const auto& params = doc->templ().parameters;
    const int row0 = grid->currentRow(), column0 = grid->currentColumn();
    grid->setRowCount(int(params.size()));
    for (int row = 0; row < int(params.size()); ++row) {
        const Parameter& p = params[size_t(row)];
        auto cell = [&](int col, const QString& text) {
            QTableWidgetItem* it = grid->item(row, col);
            if (!it) {
                it = new QTableWidgetItem;
                grid->setItem(row, col, it);
            }
            it->setText(text);
            return it;
        };
        cell(NameColumn, p.name)->setData(Qt::UserRole, p.name);
        cell(FormatColumn, p.format);
        QTableWidgetItem* sample = cell(SampleColumn, p.sample);
        const QString problem = p.sample.isEmpty() ? QString() : checkValue(p, p.sample);
        sample->setToolTip(problem);
        sample->setForeground(problem.isEmpty() ? grid->palette().color(QPalette::Text)
                                                : QColor(Qt::red));
        auto* type = qobject_cast<QComboBox*>(grid->cellWidget(row, TypeColumn));
        if (!type) {
            type = new QComboBox;
            type->addItems(typeNames());
            grid->setCellWidget(row, TypeColumn, type);
            connect(type, &QComboBox::activated, this, [this, type](int t) {
                for (int r = 0; r < grid->rowCount(); ++r)
                    if (grid->cellWidget(r, TypeColumn) == type)
                        typeChosen(r, t);
            });
        }
        type->setCurrentIndex(int(p.type));
    }
    // The current cell is moved only when the rows under it went (undo of an added
    // parameter): this runs inside the delegate's commit of a cell edit, and moving the
    // current cell then closes the editor under the delegate's feet.
    const bool kept = grid->currentRow() == row0 && grid->currentColumn() == column0;
    if (!kept && row0 >= 0 && row0 < grid->rowCount())
        grid->setCurrentCell(row0, std::max(column0, 0));
    updating = false;
    showCounter();
}

void ParametersPanel::setCounterPreview(ICounterPreview* source) {
    previewSource = source;
    showCounter();
}

void ParametersPanel::showCounter() {
    const int row = grid->currentRow();
    const auto& params = doc->templ().parameters;
    const Parameter* p = row >= 0 && row < int(params.size()) ? &params[size_t(row)] : nullptr;
    const bool wasUpdating = std::exchange(updating, true);
    counter->setEnabled(p != nullptr);
    counter->setChecked(p && p->counter);
    const ParameterCounter c = p && p->counter ? *p->counter : ParameterCounter{};
    counterName->setText(c.name);
    counterPrefix->setText(c.prefix);
    counterWidth->setValue(c.width);
    counterPerBatch->setChecked(c.perBatch);
    counterSscc->setChecked(c.sscc.has_value());
    ssccExtension->setValue(c.sscc ? c.sscc->extension : 0);
    // An SSCC's digits are fixed by the company prefix, and it never counts per batch item.
    counterPrefix->setEnabled(!c.sscc);
    counterWidth->setEnabled(!c.sscc);
    counterPerBatch->setEnabled(!c.sscc);
    ssccExtension->setEnabled(c.sscc.has_value());
    updating = wasUpdating;
    askPreview();
}

void ParametersPanel::askPreview() {
    const int asked = ++previewAsked;
    const int row = grid->currentRow();
    const auto& params = doc->templ().parameters;
    const Parameter* p = row >= 0 && row < int(params.size()) ? &params[size_t(row)] : nullptr;
    preview->setVisible(previewSource && p && p->counter);
    if (!preview->isVisibleTo(counter)) {
        preview->clear();
        return;
    }
    const ParameterCounter& c = *p->counter;
    preview->setText(tr("正在读取…"));
    preview->setToolTip(QString());
    const CounterSpec wanted{c.name, c.prefix, c.width, c.perBatch,
                             c.sscc ? c.sscc->extension : -1};
    previewSource->PreviewCounter(wanted, [self = QPointer<ParametersPanel>(this),
                                           asked](bool ok, const QString& text) {
        if (!self || asked != self->previewAsked)
            return;
        self->preview->setText(ok ? text : tr("无法预览"));
        self->preview->setToolTip(ok ? tr("下一次打印取到的值（不占用号码；其他工位可能先取走）")
                                     : text);
    });
}

void ParametersPanel::counterEdited() {
    if (updating)
        return;
    const int row = grid->currentRow();
    Template t = doc->templ();
    if (row < 0 || row >= int(t.parameters.size()))
        return;
    Parameter& p = t.parameters[size_t(row)];
    std::optional<ParameterCounter> c;
    if (counter->isChecked()) {
        c.emplace();
        // A newly bound parameter counts under its own name until the user names another.
        c->name = counterName->text().trimmed().isEmpty() && !p.counter
                      ? p.name.left(kMaxCounterNameChars)
                      : counterName->text().trimmed();
        c->prefix = counterPrefix->text();
        c->width = counterWidth->value();
        c->perBatch = counterPerBatch->isChecked();
        if (counterSscc->isChecked()) {
            c->sscc = ParameterSscc{ssccExtension->value(), p.counter && p.counter->sscc
                                                                ? p.counter->sscc->extra
                                                                : QJsonObject()};
            c->prefix.clear();
            c->width = 0;
            c->perBatch = false;
        }
        if (p.counter)
            c->extra = p.counter->extra;
        if (c->name.isEmpty()) {
            warn(tr("计数器名称不能为空"));
            QMetaObject::invokeMethod(this, &ParametersPanel::showCounter, Qt::QueuedConnection);
            return;
        }
        if (const QString problem = counterProblem(*c); !problem.isEmpty()) {
            warn(tr("计数器设置无效：%1").arg(problem));
            QMetaObject::invokeMethod(this, &ParametersPanel::showCounter, Qt::QueuedConnection);
            return;
        }
    }
    if (c == p.counter) {
        showCounter();
        return;
    }
    p.counter = std::move(c);
    if (!doc->commitTemplate(std::move(t), tr("参数计数器")))
        QMetaObject::invokeMethod(this, &ParametersPanel::showCounter, Qt::QueuedConnection);
}

void ParametersPanel::cellEdited(QTableWidgetItem* item) {
    if (updating)
        return;
    const int row = item->row();
    Template t = doc->templ();
    if (row < 0 || row >= int(t.parameters.size()))
        return;
    Parameter& p = t.parameters[size_t(row)];
    const QString text = item->text();
    QString what;
    switch (item->column()) {
    case NameColumn: {
        const QString to = text.trimmed();
        if (to == p.name) {
            rebuild();
            return;
        }
        if (to.contains(kFieldOpen) || to.contains(kFieldClose) ||
            !edits::renameParameter(t, p.name, to)) {
            warn(to.isEmpty() ? tr("参数名称不能为空")
                              : tr("参数名称“%1”不能使用：已有同名参数或含有字段符号").arg(to));
            QMetaObject::invokeMethod(this, &ParametersPanel::rebuild, Qt::QueuedConnection);
            return;
        }
        what = tr("参数改名");
        break;
    }
    case FormatColumn:
        p.format = text;
        what = tr("参数格式");
        break;
    case SampleColumn:
        p.sample = text;
        what = tr("示例值");
        break;
    default:
        return;
    }
    if (!doc->commitTemplate(std::move(t), what))
        QMetaObject::invokeMethod(this, &ParametersPanel::rebuild, Qt::QueuedConnection);
}

void ParametersPanel::typeChosen(int row, int type) {
    Template t = doc->templ();
    if (row < 0 || row >= int(t.parameters.size()))
        return;
    Parameter& p = t.parameters[size_t(row)];
    p.type = ParameterType(type);
    // A sensible pattern for the new type, unless the user set one.
    if (p.format.isEmpty() && p.type == ParameterType::Float)
        p.format = QStringLiteral("#,##0.00");
    else if (p.format.isEmpty() && p.type == ParameterType::DateTime)
        p.format = QStringLiteral("yyyy-MM-dd");
    doc->commitTemplate(std::move(t), tr("参数类型"));
}

void ParametersPanel::addParameter() {
    Template t = doc->templ();
    QString name;
    for (int n = 1;; ++n) {
        name = tr("参数%1").arg(n);
        if (!t.parameter(name))
            break;
    }
    Parameter p;
    p.name = name;
    t.parameters.push_back(p);
    const int row = int(t.parameters.size()) - 1;
    if (doc->commitTemplate(std::move(t), tr("添加参数"))) {
        grid->setCurrentCell(row, NameColumn);
        grid->editItem(grid->item(row, NameColumn));
    }
}

void ParametersPanel::removeParameter(int row) {
    Template t = doc->templ();
    if (row < 0 || row >= int(t.parameters.size()))
        return;
    const QString name = t.parameters[size_t(row)].name;
    if (const int uses = edits::fieldUses(t, name);
        uses > 0 && !confirm(tr("参数“%1”被 %2 处字段使用，删除后这些字段打印为空。\n仍要删除吗？")
                                 .arg(name)
                                 .arg(uses)))
        return;
    t.parameters.erase(t.parameters.begin() + row);
    doc->commitTemplate(std::move(t), tr("删除参数"));
}

} // namespace tessreport
