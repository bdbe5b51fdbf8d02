#include "batch_lookup.h"

#include "error_report.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace tessmark {

BatchLookup::BatchLookup(std::function<Resolution(const BatchItem&)> resolve,
                         std::function<void(qint32)> show, QWidget* parent)
    : QWidget(parent)
    , resolve_(std::move(resolve))
    , show_(std::move(show))
    , edit_(new QLineEdit)
    , answer_(new QLabel)
    , showButton_(new QPushButton(QStringLiteral("显示该模板"))) {
    setObjectName(QStringLiteral("pnBatchLookup"));
    auto* title = new QLabel(QStringLiteral("按批号查找"));
    edit_->setObjectName(QStringLiteral("edBatchLookup"));
    edit_->setPlaceholderText(QStringLiteral("如 K2309-A1@Z"));
    edit_->setToolTip(
        QStringLiteral("输入批号@捻向后按回车：显示生产打印时会用哪个模板，以及原因"));
    edit_->setClearButtonEnabled(true);
    answer_->setObjectName(QStringLiteral("lbBatchLookup"));
    answer_->setWordWrap(true);
    answer_->setTextFormat(Qt::PlainText);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answer_->hide();
    showButton_->setObjectName(QStringLiteral("sbtBatchLookupShow"));
    showButton_->setAutoDefault(false);
    showButton_->hide();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->addWidget(title, 0, 0);
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(answer_, 1, 0, 1, 2);
    grid->addWidget(showButton_, 2, 0, 1, 2, Qt::AlignRight);

    connect(edit_, &QLineEdit::returnPressed, this,
            [this] { error_report::guarded(this, [&] { lookUp(); }); });
    // An answer belongs to the text it was given for.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        answer_->hide();
        showButton_->hide();
        found_ = 0;
    });
    connect(showButton_, &QPushButton::clicked, this, [this] {
        if (found_ > 0)
            error_report::guarded(this, [&] { show_(found_); });
    });
}

QString BatchLookup::describe(const Resolution& r) {
    if (r.choice) {
        const TemplateChoice& c = *r.choice;
        // The any-batch reason says why already; a listed one also beats any-batch templates.
        const QString rule = c.rule == ResolveRule::Explicit
                                 ? QStringLiteral("，优先于适用于任意批号的模板")
                                 : QString();
        return QStringLiteral("生产打印将使用模板 %1\n原因：%2%3\n由批号填入：%4 = %5，%6 = %7")
            .arg(describeTemplate(c.chosen), c.why.chinese, rule, kFullBatchParameter, c.item.batch,
                 kTwistParameter, c.item.twist);
    }
    return QStringLiteral("生产打印会被拒绝：%1")
        .arg(r.refusal ? r.refusal->text.chinese : QString());
}

void BatchLookup::lookUp() {
    answer_->hide();
    showButton_->hide();
    found_ = 0;
    const QString text = edit_->text().trimmed();
    if (text.isEmpty())
        return;
    QString said;
    try {
        const BatchItem item = parseBatchItem(text);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        const Resolution r = resolve_(item);
        said = describe(r);
        if (r.choice)
            found_ = r.choice->chosen.id;
    } catch (const ProductionError& e) {
        said = e.text().chinese;
    }
    answer_->setText(said);
    answer_->show();
    showButton_->setVisible(found_ > 0);
}

} // namespace tessmark
