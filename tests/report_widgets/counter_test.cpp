// The parameters panel binds a parameter to a counter and previews the next value through the
// program's ICounterPreview: each input reaches the template (and its JSON), an SSCC fixes the
// digits, undo takes a binding back, and only the answer to the latest question is shown.
#include "core/template_format.h"
#include "parameters_panel.h"
#include "rig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QUndoStack>

using namespace tessreport;
using namespace tessreport::test;

namespace {

Template cartonParameters() {
    Template t;
    t.parameters = {{QStringLiteral("净重"), ParameterType::Float, {}, {}, {}},
                    {QStringLiteral("箱号"), ParameterType::Text, {}, {}, {}}};
    return t;
}

// Answers when the test says so, as the program's database read would, later.
struct FakePreview : ICounterPreview {
    struct Question {
        CounterSpec wanted;
        std::function<void(bool, const QString&)> done;
    };
    std::vector<Question> asked;
    void PreviewCounter(const CounterSpec& wanted,
                        std::function<void(bool, const QString&)> done) override {
        asked.push_back({wanted, std::move(done)});
    }
};

template <class W> W* part(ParametersPanel* panel, const char* name) {
    W* w = panel->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

} // namespace

class CounterTest : public QObject {
    Q_OBJECT
private slots:
    void aParameterIsBoundEditedPreviewedAndUnbound() {
        Rig r(cartonParameters());
        ParametersPanel* panel = r.d->parameters();
        QStringList warnings;
        panel->warn = [&](const QString& w) { warnings << w; };
        FakePreview source;
        r.d->SetCounterPreview(&source);
        auto* box = panel->counterBox();
        auto* name = part<QLineEdit>(panel, "parameters.counter.name");
        auto* prefix = part<QLineEdit>(panel, "parameters.counter.prefix");
        auto* width = part<QSpinBox>(panel, "parameters.counter.width");
        auto* perBatch = part<QCheckBox>(panel, "parameters.counter.perBatch");
        auto* sscc = part<QCheckBox>(panel, "parameters.counter.sscc");
        auto* extension = part<QSpinBox>(panel, "parameters.counter.extension");
        auto* preview = part<QLabel>(panel, "parameters.counter.preview");
        const auto counterOf = [&]() { return r.templ().parameters[1].counter; };

        panel->table()->setCurrentCell(1, ParametersPanel::NameColumn);
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isChecked());
        QVERIFY(source.asked.empty());

        // Binding names the counter after the parameter.
        box->setChecked(true);
        QVERIFY(counterOf());
        QCOMPARE(counterOf()->name, QStringLiteral("箱号"));
        QCOMPARE(name->text(), QStringLiteral("箱号"));
        QVERIFY(!r.templ().parameters[0].counter);

        prefix->setText(QStringLiteral("C"));
        emit prefix->editingFinished();
        width->setValue(6);
        QCOMPARE(counterOf()->prefix, QStringLiteral("C"));
        QCOMPARE(counterOf()->width, 6);
        perBatch->setChecked(true);
        QVERIFY(counterOf()->perBatch);

        // The latest question asks about the definition as it stands; an older, slower answer
        // is dropped.
        QVERIFY(source.asked.size() >= 2);
        const CounterSpec& last = source.asked.back().wanted;
        QCOMPARE(last.name, QStringLiteral("箱号"));
        QCOMPARE(last.prefix, QStringLiteral("C"));
        QCOMPARE(last.width, 6);
        QVERIFY(last.perBatch);
        QCOMPARE(last.ssccExtension, -1);
        QVERIFY(preview->isVisibleTo(box));
        source.asked.back().done(true, QStringLiteral("C000042"));
        source.asked.front().done(true, QStringLiteral("C000001"));
        QCOMPARE(preview->text(), QStringLiteral("C000042"));

        // The program's reason is shown where the user can read it.
        name->setText(QStringLiteral("外箱"));
        emit name->editingFinished();
        QCOMPARE(counterOf()->name, QStringLiteral("外箱"));
        source.asked.back().done(false, QStringLiteral("无法读取计数器：连接失败"));
        QCOMPARE(preview->text(), QStringLiteral("无法预览"));
        QCOMPARE(preview->toolTip(), QStringLiteral("无法读取计数器：连接失败"));

        // An SSCC: the company prefix fixes the digits, and it never counts per batch item.
        sscc->setChecked(true);
        QVERIFY(counterOf()->sscc);
        QCOMPARE(counterOf()->prefix, QString());
        QCOMPARE(counterOf()->width, 0);
        QVERIFY(!counterOf()->perBatch);
        QVERIFY(!prefix->isEnabled());
        QVERIFY(!width->isEnabled());
        QVERIFY(!perBatch->isEnabled());
        extension->setValue(3);
        QCOMPARE(counterOf()->sscc->extension, 3);
        QCOMPARE(source.asked.back().wanted.ssccExtension, 3);

        // The JSON carries it, and reads back the same.
        const QString text = r.engine.GetTemplateText();
        QVERIFY(text.contains(QStringLiteral("\"sscc\"")));
        Template back;
        QVERIFY(format::read(text, back));
        QCOMPARE(back.parameters[1].counter, counterOf());

        // An empty name is refused, the binding stays as it was.
        name->setText(QStringLiteral("  "));
        emit name->editingFinished();
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(counterOf()->name, QStringLiteral("外箱"));
        QTRY_COMPARE(name->text(), QStringLiteral("外箱"));

        // Unbound, and undo binds it again as it was.
        const auto bound = counterOf();
        box->setChecked(false);
        QVERIFY(!counterOf());
        QVERIFY(!r.engine.GetTemplateText().contains(QStringLiteral("\"counter\"")));
        r.d->document()->undoStack()->undo();
        QCOMPARE(counterOf(), bound);
        QVERIFY(box->isChecked());
        QCOMPARE(extension->value(), 3);
        QVERIFY(warnings.size() == 1);
    }

    void withoutTheProgramsCountersNoPreviewIsShown() {
        Template t = cartonParameters();
        t.parameters[1].counter = ParameterCounter{QStringLiteral("箱号"), QStringLiteral("C"), 6};
        Rig r(t);
        ParametersPanel* panel = r.d->parameters();
        panel->table()->setCurrentCell(1, ParametersPanel::NameColumn);
        auto* preview = part<QLabel>(panel, "parameters.counter.preview");
        QVERIFY(panel->counterBox()->isChecked());
        QCOMPARE(part<QLineEdit>(panel, "parameters.counter.prefix")->text(), QStringLiteral("C"));
        QVERIFY(!preview->isVisibleTo(panel->counterBox()));
        // A parameter without a counter shows the box unticked.
        panel->table()->setCurrentCell(0, ParametersPanel::NameColumn);
        QVERIFY(!panel->counterBox()->isChecked());
    }
};

QTEST_MAIN(CounterTest)
#include "counter_test.moc"
