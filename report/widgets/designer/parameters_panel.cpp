#include "parameters_panel.h"

#include "core/values.h"
#include "edit_ops.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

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
    , grid(new ParameterTable(0, 4)) {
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
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid);
    box->addLayout(buttons);
    connect(grid, &QTableWidget::itemChanged, this, &ParametersPanel::cellEdited);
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
