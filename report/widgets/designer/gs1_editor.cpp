#include "gs1_editor.h"

#include "core/barcode.h"
#include "core/gs1.h"
#include "core/values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessreport {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// GS1's short names that the mill's staff know the keys by.
bool knownAbbreviation(const char* title) {
    const QLatin1String t(title);
    return t == QLatin1String("SSCC") || t == QLatin1String("GTIN") || t == QLatin1String("GSIN");
}

const char* const kDecimals[] = {"无小数",   "一位小数", "两位小数",
                                 "三位小数", "四位小数", "五位小数"};

struct Filled {
    QString text;
    QStringList missing; // fields without a sample value
};

// The row's data with the parameters' sample values in place of its fields, formatted as they
// print ("2353" with the pattern "000000" is 002353).
Filled fill(const QString& text, const Template& t) {
    Filled f;
    for (const TextPiece& p : splitFields(text)) {
        if (!p.isField) {
            f.text += p.text;
            continue;
        }
        const Parameter* param = t.parameter(p.text);
        const QString v =
            param && !param->sample.isEmpty() && checkValue(*param, param->sample).isEmpty()
                ? formatValue(*param, param->sample)
                : QString();
        if (v.isEmpty() && !f.missing.contains(p.text))
            f.missing << p.text;
        f.text += v;
    }
    return f;
}

} // namespace

std::optional<std::vector<Gs1Row>> parseGs1Rows(const QString& data) {
    std::vector<Gs1Row> rows;
    for (const TextPiece& p : splitFields(data)) {
        if (p.isField) {
            if (rows.empty())
                return std::nullopt;
            rows.back().value += kFieldOpen.toString() + p.text + kFieldClose.toString();
            continue;
        }
        const QString& s = p.text;
        qsizetype i = 0;
        while (i < s.size()) {
            if (s[i] == u'(') {
                qsizetype j = i + 1;
                while (j < s.size() && isAsciiDigit(s[j]))
                    ++j;
                const bool plus = j < s.size() && s[j] == u'+';
                const qsizetype close = plus ? j + 1 : j;
                const qsizetype digits = j - i - 1;
                if (digits >= 2 && digits <= 4 && close < s.size() && s[close] == u')') {
                    rows.push_back({s.mid(i + 1, digits), plus, {}});
                    i = close + 1;
                    continue;
                }
            }
            if (rows.empty())
                return std::nullopt;
            rows.back().value += s[i];
            ++i;
        }
    }
    return rows;
}

QString composeGs1Rows(const std::vector<Gs1Row>& rows) {
    QString data;
    for (const Gs1Row& r : rows)
        data += QLatin1Char('(') + r.ai + (r.computeCheckDigit ? QStringLiteral("+") : QString()) +
                QLatin1Char(')') + r.value;
    return data;
}

QString gs1AiLabel(const QString& ai) {
    const Gs1AiRule* rule = findGs1Ai(ai);
    if (!rule)
        return QStringLiteral("%1 未知的 AI").arg(ai);
    QString name = QString::fromUtf8(rule->nameZh);
    // 3100–3105, 3300–3305: the last digit is where the decimal point goes.
    if (rule->count > 1 && ai.size() == 4 && ai.startsWith(u'3')) {
        const QString decimals = QString::fromUtf8(kDecimals[ai.back().digitValue() % 6]);
        if (name.endsWith(u'）'))
            name.insert(name.size() - 1, QStringLiteral("，") + decimals);
        else
            name += QStringLiteral("（%1）").arg(decimals);
    }
    if (knownAbbreviation(rule->title))
        name += QStringLiteral(" (%1)").arg(QLatin1String(rule->title));
    return ai + QLatin1Char(' ') + name;
}

QStringList gs1AiChoices() {
    QStringList ais;
    for (const Gs1AiRule& r : gs1AiTable()) {
        const QString first = QLatin1String(r.ai);
        for (int k = 0; k < r.count; ++k)
            ais << QString::number(first.toInt() + k).rightJustified(first.size(), u'0');
    }
    return ais;
}

// One element: its AI, whether the check digit is computed, its value, and its check.
class Gs1RowWidget : public QWidget {
public:
    QComboBox* ai = new QComboBox;
    QCheckBox* checkDigit = new QCheckBox(QStringLiteral("自动补校验位"));
    QLineEdit* value = new QLineEdit;
    QToolButton* field = new QToolButton;
    QToolButton* remove = new QToolButton;
    QLabel* check = new QLabel;

    Gs1RowWidget(const Gs1Row& row, const Template& t) {
        setObjectName(QStringLiteral("gs1.row"));
        ai->setObjectName(QStringLiteral("gs1.ai"));
        checkDigit->setObjectName(QStringLiteral("gs1.checkDigit"));
        value->setObjectName(QStringLiteral("gs1.value"));
        field->setObjectName(QStringLiteral("gs1.field"));
        remove->setObjectName(QStringLiteral("gs1.remove"));
        check->setObjectName(QStringLiteral("gs1.check"));
        for (const QString& a : gs1AiChoices())
            ai->addItem(gs1AiLabel(a), a);
        if (!findGs1Ai(row.ai))
            ai->insertItem(0, gs1AiLabel(row.ai), row.ai);
        ai->setCurrentIndex(ai->findData(row.ai));
        ai->setToolTip(QStringLiteral("应用标识符 (AI)"));
        checkDigit->setChecked(row.computeCheckDigit);
        checkDigit->setToolTip(QStringLiteral("值不含最后一位校验位，打印时算出并补上"));
        value->setText(row.value);
        value->setPlaceholderText(QStringLiteral("值，或字段 [#{参数名}#]"));
        field->setText(QStringLiteral("字段"));
        field->setToolTip(QStringLiteral("插入参数的字段，打印时填入该参数的值"));
        field->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(field);
        if (t.parameters.empty())
            menu->addAction(QStringLiteral("（没有参数，请先在“参数”页添加）"))->setEnabled(false);
        for (const Parameter& p : t.parameters)
            menu->addAction(p.name, value, [this, name = p.name] {
                value->insert(kFieldOpen.toString() + name + kFieldClose.toString());
                emit value->editingFinished();
            });
        field->setMenu(menu);
        remove->setText(QStringLiteral("删除"));
        remove->setToolTip(QStringLiteral("删除这个元素"));
        check->setWordWrap(true);
        check->setTextFormat(Qt::PlainText);

        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->addWidget(ai, 1);
        top->addWidget(remove);
        auto* middle = new QHBoxLayout;
        middle->setContentsMargins(0, 0, 0, 0);
        middle->addWidget(value, 1);
        middle->addWidget(field);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 4, 0, 4);
        box->setSpacing(2);
        box->addLayout(top);
        box->addLayout(middle);
        box->addWidget(checkDigit);
        box->addWidget(check);
        showCheckDigitChoice();
    }

    Gs1Row row() const {
        return {ai->currentData().toString(), !checkDigit->isHidden() && checkDigit->isChecked(),
                value->text()};
    }

    // The "+" exists only for AIs that end in a check digit.
    void showCheckDigitChoice() {
        const Gs1AiRule* rule = findGs1Ai(ai->currentData().toString());
        checkDigit->setVisible(rule && rule->content == Gs1Content::CheckDigit);
    }
};

Gs1ElementEditor::Gs1ElementEditor(QWidget* parent)
    : QWidget(parent)
    , rowsBox(new QVBoxLayout)
    , note(new QLabel)
    , whole(new QLabel) {
    auto* title = new QLabel(QStringLiteral("GS1 元素"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    note->setObjectName(QStringLiteral("gs1.note"));
    note->setWordWrap(true);
    note->hide();
    whole->setObjectName(QStringLiteral("gs1.whole"));
    whole->setWordWrap(true);
    whole->setTextFormat(Qt::PlainText);
    auto* add = new QPushButton(QStringLiteral("添加元素"));
    add->setObjectName(QStringLiteral("gs1.add"));
    add->setAutoDefault(false);
    rowsBox->setContentsMargins(0, 0, 0, 0);
    rowsBox->setSpacing(0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(title);
    box->addWidget(note);
    box->addLayout(rowsBox);
    box->addWidget(add, 0, Qt::AlignLeft);
    box->addWidget(whole);
    connect(add, &QPushButton::clicked, this, [this] {
        if (!parseGs1Rows(shown))
            return; // the data is no element string: adding would lose it
        // The next AI not yet used, in the list's order.
        const std::vector<Gs1Row> have = rows();
        QString next = QStringLiteral("00");
        for (const QString& a : gs1AiChoices())
            if (std::none_of(have.begin(), have.end(),
                             [&](const Gs1Row& r) { return r.ai == a; })) {
                next = a;
                break;
            }
        addRow({next, false, {}});
        edited();
    });
}

std::vector<Gs1Row> Gs1ElementEditor::rows() const {
    std::vector<Gs1Row> r;
    for (int i = 0; i < rowsBox->count(); ++i)
        if (auto* w = dynamic_cast<Gs1RowWidget*>(rowsBox->itemAt(i)->widget()))
            r.push_back(w->row());
    return r;
}

QStringList Gs1ElementEditor::checks() const {
    QStringList r;
    for (int i = 0; i < rowsBox->count(); ++i)
        if (auto* w = dynamic_cast<Gs1RowWidget*>(rowsBox->itemAt(i)->widget()))
            r << w->check->text();
    r << whole->text();
    return r;
}

void Gs1ElementEditor::show(const QString& data, Symbology s, const Template& t) {
    symbology = s;
    templ = t;
    if (data != shown || rowsBox->count() == 0) {
        shown = data;
        const auto parsed = parseGs1Rows(data);
        note->setVisible(!parsed);
        note->setText(QStringLiteral("数据不是“(AI)值”的写法，不能按元素显示：请在上面的“数据”中"
                                     "改写，或清空数据后在这里添加元素。"));
        rebuild(parsed.value_or(std::vector<Gs1Row>{}));
    }
    recheck();
}

void Gs1ElementEditor::rebuild(const std::vector<Gs1Row>& rs) {
    while (QLayoutItem* item = rowsBox->takeAt(0)) {
        // A field losing its focus as it goes would report an edit of rows no longer shown.
        if (QWidget* w = item->widget()) {
            for (QObject* c : w->children())
                c->blockSignals(true);
            delete w;
        }
        delete item;
    }
    for (const Gs1Row& r : rs)
        addRow(r);
}

void Gs1ElementEditor::addRow(const Gs1Row& r) {
    auto* w = new Gs1RowWidget(r, templ);
    rowsBox->addWidget(w);
    connect(w->ai, &QComboBox::activated, this, [this, w] {
        w->showCheckDigitChoice();
        edited();
    });
    connect(w->checkDigit, &QCheckBox::toggled, this, [this] { edited(); });
    // Checked at every key, written into the template when the typing ends.
    connect(w->value, &QLineEdit::textEdited, this, [this] { recheck(); });
    connect(w->value, &QLineEdit::editingFinished, this, [this] {
        if (composeGs1Rows(rows()) != shown)
            edited();
    });
    connect(w->remove, &QToolButton::clicked, this, [this, w] {
        rowsBox->removeWidget(w);
        w->deleteLater();
        edited();
    });
}

void Gs1ElementEditor::edited() {
    shown = composeGs1Rows(rows());
    recheck();
    emit dataEdited(shown);
}

void Gs1ElementEditor::recheck() {
    const std::optional<Gs1Symbol> symbol = gs1Symbol(symbology);
    QString all;
    QStringList missingAll;
    for (int i = 0; i < rowsBox->count(); ++i) {
        auto* w = dynamic_cast<Gs1RowWidget*>(rowsBox->itemAt(i)->widget());
        if (!w)
            continue;
        const QString one = composeGs1Rows({w->row()});
        const Filled f = fill(one, templ);
        all += f.text;
        missingAll += f.missing;
        QString said;
        bool good = false;
        if (!symbol) {
            said.clear();
        } else if (!f.missing.isEmpty()) {
            said = QStringLiteral("字段“%1”没有示例值：打印时按填入的值检查")
                       .arg(f.missing.join(QStringLiteral("”“")));
            good = true;
        } else {
            const auto checked = checkGs1(f.text, *symbol, Gs1Pairing::Skip);
            if (const auto* refused = std::get_if<Gs1Refusal>(&checked)) {
                said = QStringLiteral("✗ %1").arg(refused->reasonZh);
            } else {
                const Gs1Element& e = std::get<Gs1Data>(checked).elements.front();
                const bool fromSample = f.text != one;
                said = QStringLiteral("✓ (%1) %2").arg(e.ai, e.value);
                if (fromSample)
                    said += QStringLiteral("（按示例值）");
                if (w->row().computeCheckDigit)
                    said += QStringLiteral("，校验位 %1 自动补上").arg(e.value.back());
                good = true;
            }
        }
        w->check->setText(said);
        w->check->setStyleSheet(good ? QStringLiteral("color: #2e7d32;")
                                     : QStringLiteral("color: #c00000;"));
    }
    if (!symbol || rowsBox->count() == 0) {
        whole->clear();
        whole->setVisible(false);
        return;
    }
    whole->setVisible(true);
    if (!missingAll.isEmpty()) {
        whole->setText(QStringLiteral("整体：含没有示例值的字段，打印时检查"));
        whole->setStyleSheet(QString());
        return;
    }
    const auto checked = checkGs1(all, *symbol, Gs1Pairing::Check);
    if (const auto* refused = std::get_if<Gs1Refusal>(&checked)) {
        whole->setText(QStringLiteral("整体：✗ %1").arg(refused->reasonZh));
        whole->setStyleSheet(QStringLiteral("color: #c00000;"));
    } else {
        const int n = std::get<Gs1Data>(checked).dataCharacters;
        whole->setText(*symbol == Gs1Symbol::Gs1_128
                           ? QStringLiteral("整体：✓ %1 个数据字符（GS1-128 最多 %2 个）")
                                 .arg(n)
                                 .arg(kGs1_128MaxDataCharacters)
                           : QStringLiteral("整体：✓ %1 个数据字符").arg(n));
        whole->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    }
}

} // namespace tessreport
