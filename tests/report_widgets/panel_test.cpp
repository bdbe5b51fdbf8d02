// The property panel's own editors with the real designer: the GS1 element editor of a barcode
// (reads the data as rows, writes each edit back, checks every row as it is typed) and the font
// boxes.
#include "edit_ops.h"
#include "gs1_editor.h"
#include "object_item.h"
#include "property_panel.h"
#include "rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

using namespace tessreport;
using namespace tessreport::test;

// Registering the row vector with Qt's meta-type system lets QTest::addColumn and QFETCH carry a
// whole expected row list as one data column.
Q_DECLARE_METATYPE(std::vector<tessreport::Gs1Row>)

namespace {

// "(00+)" marks the SSCC's check digit as computed, and the bracketed fields resolve to
// cartonTemplate's sample values. The tests read this string back as the unedited data that every
// undo must restore.
const QString kCarton = QStringLiteral("(00+)[#{SSCC}#](10)[#{完整批号}#](3102)002353");

// The barcode is pushed first and the text second, so t.objects[0] is 箱码 and t.objects[1] is 标题.
// fontBoxes and pairingJudgedOverTheWholeLabel index them that way.
Template cartonTemplate(const QString& data, Symbology s = Symbology::Gs1_128) {
    Template t;
    t.label.width = 100;
    t.label.height = 70;
    // The SSCC sample has 17 digits. AI 00 needs 18, so the computed check digit supplies the last
    // one.
    t.parameters.push_back(
        {QStringLiteral("SSCC"), ParameterType::Text, {}, QStringLiteral("03456789012345678"), {}});
    t.parameters.push_back(
        {QStringLiteral("完整批号"), ParameterType::Text, {}, QStringLiteral("K2309-A1"), {}});
    // 订单 gets no sample value, which the "field without a sample" row relies on.
    t.parameters.push_back({QStringLiteral("订单"), ParameterType::Text, {}, {}, {}});
    // Filled in as it prints: 2353 with the pattern 000000 is 002353.
    t.parameters.push_back({QStringLiteral("净重码"),
                            ParameterType::Integer,
                            QStringLiteral("000000"),
                            QStringLiteral("2353"),
                            {}});
    // Copied unchanged by pairingJudgedOverTheWholeLabel, so the copy keeps the same symbology and
    // size.
    ReportObject b = edits::newObject(ObjectKind::Barcode, QPointF(5, 5));
    b.name = QStringLiteral("箱码");
    b.width = 90;
    b.height = 30;
    // Code 128 here gives a barcode for which the GS1 element editor stays hidden.
    b.as<BarcodeData>()->symbology = s;
    b.as<BarcodeData>()->data = data;
    t.objects.push_back(b);
    ReportObject text = edits::newObject(ObjectKind::Text, QPointF(5, 50));
    text.name = QStringLiteral("标题");
    t.objects.push_back(text);
    return t;
}

struct Panel {
    Rig rig;
    explicit Panel(const Template& t)
        : rig(t) {
        // Puts the side panels on their first page before any test looks at the property editors
        // and their visibility.
        rig.d->sidePanels()->setCurrentIndex(0);
    }
    void select(const QString& name) {
        // Maps the object's name to its index, then to the document id, and replaces the whole
        // selection with that one id. processEvents lets the panel rebuild for it.
        rig.d->document()->setSelection({rig.d->document()->ids()[size_t(rig.index(name))]});
        QApplication::processEvents();
    }
    // Returns null if the panel has no child with this object name.
    Gs1ElementEditor* gs1() const {
        return rig.d->properties()->findChild<Gs1ElementEditor*>(QStringLiteral("barcode.gs1"));
    }
    // Picks the row-th child of type T with that object name, in findChildren order. A row past
    // the end yields nullptr rather than an out-of-range access.
    template <typename T> T* part(const char* name, int row) const {
        const QList<T*> all = gs1()->findChildren<T*>(QLatin1String(name));
        return row < all.size() ? all[row] : nullptr;
    }
    // Reads the committed document, not the editor, so it changes only once an edit has been
    // written back.
    QString data() const { return rig.obj(QStringLiteral("箱码")).as<BarcodeData>()->data; }
    // One line per row, then a final whole-data line starting with 整体. With kCarton's three rows
    // that makes four lines.
    QStringList checks() const { return gs1()->checks(); }
};

// Typed as a user does (Chinese arrives as an input method's insertion), then Enter.
void typeValue(QLineEdit* e, const QString& text) {
    // selectAll then insert replaces the old text in a single change. Return ends the edit, which
    // is when the data text is written.
    e->setFocus();
    e->selectAll();
    e->insert(text);
    QTest::keyClick(e, Qt::Key_Return);
}

// A click where the user sees the control: the panel scrolls it into view first.
void click(QWidget* w, QPoint at = {}) {
    // Stops at the nearest enclosing QScrollArea only.
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(w);
            break;
        }
    // Lets the scrolling settle before the click is placed.
    QApplication::processEvents();
    // With the default null point, QTest clicks the widget's centre.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Looks the AI up by item data, not by its label. A missing AI records a failure and returns
// before any index is set.
void pickAi(QComboBox* box, const QString& ai) {
    const int i = box->findData(ai);
    QVERIFY2(i >= 0, qPrintable(ai));
    box->setCurrentIndex(i);
    // setCurrentIndex alone emits only currentIndexChanged, so activated is emitted as a user's
    // pick would emit it.
    emit box->activated(i);
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    // Each expected row holds the AI, whether its check digit is computed, and the value text.
    void elementTextsAsRows_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<std::vector<Gs1Row>>("rows");
        using R = std::vector<Gs1Row>;
        QTest::newRow("empty") << "" << true << R{};
        QTest::newRow("fixed values")
            << "(00)034567890123456784(3102)002353" << true
            << R{{"00", false, "034567890123456784"}, {"3102", false, "002353"}};
        // Only the "+" in "(00+)" turns the middle member true; the other AIs keep false.
        QTest::newRow("computed check digit, fields") << kCarton << true
                                                      << R{{"00", true, "[#{SSCC}#]"},
                                                           {"10", false, "[#{完整批号}#]"},
                                                           {"3102", false, "002353"}};
        // A parenthesis inside [#{...}#] belongs to the field name and does not start an AI.
        QTest::newRow("parenthesis in a field's name is the name's")
            << "(10)[#{批号(10)}#]x" << true << R{{"10", false, "[#{批号(10)}#]x"}};
        // Text on either side of a field stays in the same value up to the next "(".
        QTest::newRow("value after a field and before the next AI")
            << "(10)A[#{完整批号}#]B(37)24" << true
            << R{{"10", false, "A[#{完整批号}#]B"}, {"37", false, "24"}};
        // An empty value stays a row of its own, so composing gives "(10)(37)" back.
        QTest::newRow("empty value kept")
            << "(10)(37)24" << true << R{{"10", false, ""}, {"37", false, "24"}};
        // Every rejected string below either starts with something other than "(" or has an AI of
        // one or five digits.
        QTest::newRow("text before the first AI") << "K2309(10)A" << false << R{};
        QTest::newRow("field first") << "[#{完整批号}#](10)A" << false << R{};
        QTest::newRow("one digit is no AI") << "(1)23" << false << R{};
        QTest::newRow("five digits are no AI") << "(31020)23" << false << R{};
        QTest::newRow("plain text") << "K2309A1-000123" << false << R{};
    }
    // parseGs1Rows returns an optional that is empty for data it cannot split.
    void elementTextsAsRows() {
        QFETCH(QString, data);
        QFETCH(bool, parsed);
        QFETCH(std::vector<Gs1Row>, rows);
        const auto got = parseGs1Rows(data);
        QCOMPARE(got.has_value(), parsed);
        if (parsed) {
            QVERIFY(*got == rows);
            // Composing must give back exactly the input, so rows the editor does not touch leave
            // their text unchanged.
            QCOMPARE(composeGs1Rows(*got), data);
        }
    }

    void aiListNamesInChinese() {
        const QStringList ais = gs1AiChoices();
        for (const char* ai : {"00", "01", "10", "11", "13", "15", "17", "21", "3100", "3102",
                               "3105", "3302", "37", "400", "99"})
            QVERIFY2(ais.contains(QLatin1String(ai)), ai);
        QCOMPARE(gs1AiLabel("00"), QStringLiteral("00 系列货运包装箱代码 (SSCC)"));
        QCOMPARE(gs1AiLabel("01"), QStringLiteral("01 全球贸易项目代码 (GTIN)"));
        QCOMPARE(gs1AiLabel("10"), QStringLiteral("10 批号"));
        QCOMPARE(gs1AiLabel("3102"), QStringLiteral("3102 净重（千克，两位小数）"));
        QCOMPARE(gs1AiLabel("3100"), QStringLiteral("3100 净重（千克，无小数）"));
        QCOMPARE(gs1AiLabel("3305"), QStringLiteral("3305 毛重（千克，五位小数）"));
        // 3106 gets the unknown label even though 3100 and 3102 are known.
        QCOMPARE(gs1AiLabel("3106"), QStringLiteral("3106 未知的 AI"));
    }

    // A GS1 barcode's data shows as rows, each checked with the sample values.
    void readsTheDataBackAsCheckedRows() {
        Panel p(cartonTemplate(kCarton));
        p.select(QStringLiteral("箱码"));
        QVERIFY(p.gs1()->isVisible());
        // Row 0 is true because of the "+"; the fields stay as written, unresolved.
        QVERIFY((p.gs1()->rows() == std::vector<Gs1Row>{{"00", true, "[#{SSCC}#]"},
                                                        {"10", false, "[#{完整批号}#]"},
                                                        {"3102", false, "002353"}}));
        QCOMPARE(p.part<QComboBox>("gs1.ai", 0)->currentText(),
                 QStringLiteral("00 系列货运包装箱代码 (SSCC)"));
        QCOMPARE(p.part<QComboBox>("gs1.ai", 2)->currentText(),
                 QStringLiteral("3102 净重（千克，两位小数）"));
        // Only row 0's check-digit box is shown; row 1, AI 10, hides its box.
        QVERIFY(p.part<QCheckBox>("gs1.checkDigit", 0)->isVisible());
        QVERIFY(p.part<QCheckBox>("gs1.checkDigit", 0)->isChecked());
        QVERIFY(!p.part<QCheckBox>("gs1.checkDigit", 1)->isVisible());
        // 03456789012345678 and its check digit 6 (weights 3, 1, ... from the right).
        const QStringList c = p.checks();
        QCOMPARE(c.size(), 4);
        // Worked through: from the right, the digits times 3, 1, 3, ... sum to 154, and 160 − 154
        // leaves check digit 6.
        QVERIFY2(c[0].startsWith(QStringLiteral("✓ (00) 034567890123456786")), qPrintable(c[0]));
        QVERIFY2(c[0].contains(QStringLiteral("校验位 6 自动补上")), qPrintable(c[0]));
        // 完整批号 is replaced by its sample value K2309-A1, and the line says so.
        QVERIFY2(c[1].startsWith(QStringLiteral("✓ (10) K2309-A1（按示例值）")), qPrintable(c[1]));
        QVERIFY2(c[2].startsWith(QStringLiteral("✓ (3102) 002353")), qPrintable(c[2]));
        // GS1 wants a batch with the trade item it belongs to; the whole says so.
        QVERIFY2(c[3].startsWith(QStringLiteral("整体：✗ AI (10)：")) && c[3].contains("(01)"),
                 qPrintable(c[3]));

        // Not a GS1 symbology: no element editor.
        Panel plain(cartonTemplate(QStringLiteral("K2309A1-000123"), Symbology::Code128));
        // The same template with plain data and Code 128.
        plain.select(QStringLiteral("箱码"));
        QVERIFY(!plain.gs1()->isVisible());
    }

    // Every edit of a row writes the data text; the row's check follows.
    void editsWriteTheDataText_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("row");       // the row whose check is looked at
        QTest::addColumn<QString>("check"); // a part of its check line
        // Five digits fail AI 3102's six-digit length.
        QTest::newRow("weight with five digits") << "value 2 02353"
                                                 << "(00+)[#{SSCC}#](10)[#{完整批号}#](3102)02353"
                                                 << 2 << "✗ AI (3102)：值需要 6 位数字";
        QTest::newRow("letters in a numeric AI") << "value 2 0023A3"
                                                 << "(00+)[#{SSCC}#](10)[#{完整批号}#](3102)0023A3"
                                                 << 2 << "✗ AI (3102)：值只能是数字，第 5 个字符";
        // The typed X stays in front of the field, and the check resolves it to XK2309-A1.
        QTest::newRow("a field typed into the value")
            << "value 1 X[#{完整批号}#]"
            << "(00+)[#{SSCC}#](10)X[#{完整批号}#](3102)002353" << 1 << "✓ (10) XK2309-A1";
        // 净重码's sample 2353 is padded by its pattern to 002353, which meets the six-digit rule.
        QTest::newRow("a field formatted as it prints")
            << "value 2 [#{净重码}#]"
            << "(00+)[#{SSCC}#](10)[#{完整批号}#](3102)[#{净重码}#]" << 2
            << "✓ (3102) 002353（按示例值）";
        QTest::newRow("field without a sample")
            << "value 1 [#{订单}#]"
            << "(00+)[#{SSCC}#](10)[#{订单}#](3102)002353" << 1 << "字段“订单”没有示例值";
        // Changing the AI keeps the row's value and its position in the data.
        QTest::newRow("another AI")
            << "ai 1 21"
            << "(00+)[#{SSCC}#](21)[#{完整批号}#](3102)002353" << 1 << "✓ (21) K2309-A1";
        // Unticking drops the "+", so the 17-digit sample is checked as the whole 18-digit value
        // and falls short.
        QTest::newRow("check digit no longer computed")
            << "checkDigit 0"
            << "(00)[#{SSCC}#](10)[#{完整批号}#](3102)002353" << 0
            << "✗ AI (00)：值需要 18 位数字，而不是 17 位";
        // After the removal, row 1 is the former row 2, AI 3102.
        QTest::newRow("row removed") << "remove 1"
                                     << "(00+)[#{SSCC}#](3102)002353" << 1 << "✓ (3102) 002353";
        // 00, 10 and 3102 are in use, so the new row takes 01 with an empty value, written as a
        // bare "(01)".
        QTest::newRow("row added: the first AI not used yet")
            << "add" << kCarton + QStringLiteral("(01)") << 3
            << "✗ AI (01)：值需要 14 位数字，而不是 0 位";
    }
    void editsWriteTheDataText() {
        QFETCH(QString, edit);
        QFETCH(QString, data);
        QFETCH(int, row);
        QFETCH(QString, check);
        Panel p(cartonTemplate(kCarton));
        p.select(QStringLiteral("箱码"));
        // The value after the row index is joined back with spaces, so values containing spaces
        // survive. For "add", words.value(1) is empty and toInt gives 0, which is unused.
        const QStringList words = edit.split(u' ');
        const int at = words.value(1).toInt();
        if (words[0] == QLatin1String("value"))
            typeValue(p.part<QLineEdit>("gs1.value", at), words.mid(2).join(u' '));
        else if (words[0] == QLatin1String("ai"))
            pickAi(p.part<QComboBox>("gs1.ai", at), words[2]);
        else if (words[0] == QLatin1String("checkDigit")) {
            // From the keyboard, as a click on the box is not reliably placed offscreen.
            QCheckBox* box = p.part<QCheckBox>("gs1.checkDigit", at);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        } else if (words[0] == QLatin1String("remove"))
            click(p.part<QToolButton>("gs1.remove", at));
        else if (words[0] == QLatin1String("add"))
            click(p.gs1()->findChild<QPushButton*>(QStringLiteral("gs1.add")));
        // Runs any pending deferred deletions before the data and checks are read, so widgets
        // already scheduled for deletion are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(p.data(), data);
        const QStringList c = p.checks();
        // c.value gives an empty string for a missing row, so an absent check line fails instead
        // of crashing.
        QVERIFY2(c.value(row).contains(check), qPrintable(c.join(u'\n')));
        // One step, taken back whole.
        p.rig.d->action(QStringLiteral("undo"))->trigger();
        // Undo must restore both the data and the editor's rows, whatever kind of edit was made.
        QCOMPARE(p.data(), kCarton);
        // kCarton is known to parse (see elementTextsAsRows), so the optional is dereferenced
        // directly.
        QVERIFY(*parseGs1Rows(kCarton) == p.gs1()->rows());
    }

    // While a value is typed each key is checked; the template changes when the typing ends.
    void checksAsItIsTyped() {
        Panel p(cartonTemplate(kCarton));
        p.select(QStringLiteral("箱码"));
        // Row 2 is AI 3102, whose value must be six digits.
        QLineEdit* weight = p.part<QLineEdit>("gs1.value", 2);
        weight->setFocus();
        weight->selectAll();
        // Typing over the selection leaves four digits, "0023", in the box.
        QTest::keyClicks(weight, QStringLiteral("0023"));
        QVERIFY2(
            p.checks()[2].contains(QStringLiteral("✗ AI (3102)：值需要 6 位数字，而不是 4 位")),
            qPrintable(p.checks()[2]));
        // Checks update on each key, but the document is still untouched while the box has focus.
        QCOMPARE(p.data(), kCarton);
        // Adding "53" makes 002353, which passes.
        QTest::keyClicks(weight, QStringLiteral("53"));
        QVERIFY2(p.checks()[2].startsWith(QStringLiteral("✓ (3102) 002353")),
                 qPrintable(p.checks()[2]));
    }

    // The whole data: its size and the pairing rules.
    void wholeDataCheck_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("said");
        // Worked through: (01) gives 2 + 14 characters, (3102) gives 4 + 6, and (10) gives 2 + 2,
        // for 30 in all.
        QTest::newRow("trade item, weight, batch") << "(01)03456789012340(3102)002353(10)A1"
                                                   << "整体：✓ 30 个数据字符（GS1-128 最多 48 个）";
        QTest::newRow("02 without 37") << "(02)03456789012340(10)A1"
                                       << "整体：✗ AI (02)：";
        // By the same count, the AI digits and values come to 2+18+2+14+2+20 = 58, more than 48.
        QTest::newRow("too long for GS1-128")
            << "(00)034567890123456786(01)03456789012340(10)ABCDEFGHIJKLMNOPQRST"
            << "整体：✗";
    }
    void wholeDataCheck() {
        QFETCH(QString, data);
        QFETCH(QString, said);
        Panel p(cartonTemplate(data));
        p.select(QStringLiteral("箱码"));
        const QStringList c = p.checks();
        QVERIFY2(c.last().startsWith(said), qPrintable(c.join(u'\n')));
        // These two rows also check the part of the message that names the missing AI or the
        // limit.
        if (QTest::currentDataTag() == QLatin1String("02 without 37"))
            QVERIFY2(c.last().contains("37"), qPrintable(c.last()));
        if (QTest::currentDataTag() == QLatin1String("too long for GS1-128"))
            QVERIFY2(c.last().contains("48"), qPrintable(c.last()));
    }

    // GS1's pairing rules hold over the whole carton: on the canvas a barcode is judged with the
    // label's other GS1 barcodes beside it, as it prints.
    void pairingJudgedOverTheWholeLabel() {
        // 箱码 carries 02 with 37; the copy added below carries the SSCC (00) that 02 is paired
        // with.
        Template t = cartonTemplate(QStringLiteral("(02)06901234567892(37)24"));
        ReportObject sscc = t.objects[0];
        sscc.name = QStringLiteral("SSCC码");
        // Moved down so the copy does not sit on top of 箱码.
        sscc.y = 36;
        sscc.as<BarcodeData>()->data = QStringLiteral("(00)069012345000000127");
        t.objects.push_back(sscc);
        Panel p(t);
        // Reads the reasons of the canvas item for the named object's id, in the order problems()
        // returns them.
        const auto problemsOf = [&](const QString& name) {
            const ObjectItem* item =
                p.rig.d->canvas()->item(p.rig.d->document()->ids()[size_t(p.rig.index(name))]);
            QStringList reasons;
            for (const Problem& pr : item->problems())
                reasons << pr.reason;
            return reasons;
        };
        // 箱码 has no problems only because the SSCC barcode is on the same label.
        QVERIFY2(problemsOf(QStringLiteral("箱码")).isEmpty(),
                 qPrintable(problemsOf(QStringLiteral("箱码")).join(u'\n')));
        QVERIFY(problemsOf(QStringLiteral("SSCC码")).isEmpty());
        // Without the SSCC the trade item's barcode breaks GS1's rule, and says so.
        Template alone = p.rig.templ();
        // Code 128 takes the SSCC barcode out of the GS1 judgement while leaving its data as it
        // was.
        alone.objects[size_t(p.rig.index(QStringLiteral("SSCC码")))].as<BarcodeData>()->symbology =
            Symbology::Code128;
        // commitTemplate returns false when it does not apply the template; the name given is the
        // edit's label.
        QVERIFY(p.rig.d->document()->commitTemplate(alone, QStringLiteral("码制")));
        const QStringList reasons = problemsOf(QStringLiteral("箱码"));
        QVERIFY2(reasons.join(u' ').contains(QStringLiteral("(00)")),
                 qPrintable(reasons.join(u'\n')));
    }

    // Data that is no element string is never rewritten by the editor.
    void dataThatIsNoElementString() {
        Panel p(cartonTemplate(QStringLiteral("K2309A1-000123")));
        p.select(QStringLiteral("箱码"));
        // The note is what the editor shows instead of rows when the data cannot be split.
        auto* note = p.gs1()->findChild<QLabel*>(QStringLiteral("gs1.note"));
        QVERIFY(note->isVisible());
        // Adding a row must not prefix or rewrite data that cannot be parsed.
        click(p.gs1()->findChild<QPushButton*>(QStringLiteral("gs1.add")));
        QCOMPARE(p.data(), QStringLiteral("K2309A1-000123"));
    }

    void symbologiesOffered_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("symbology");
        QTest::newRow("GS1-128") << "GS1-128" << int(Symbology::Gs1_128);
        QTest::newRow("GS1 DataMatrix") << "GS1 DataMatrix" << int(Symbology::Gs1DataMatrix);
        QTest::newRow("GS1 QR Code") << "GS1 QR Code" << int(Symbology::Gs1QrCode);
        QTest::newRow("Code 128") << "Code 128" << int(Symbology::Code128);
    }
    void symbologiesOffered() {
        QFETCH(QString, name);
        QFETCH(int, symbology);
        // Starting from GS1 QR Code, every row except the QR Code one actually changes the
        // symbology.
        Panel p(cartonTemplate(kCarton, Symbology::Gs1QrCode));
        p.select(QStringLiteral("箱码"));
        // The editor is fetched by its property key and cast. A null result would make findText
        // crash rather than fail.
        auto* box = qobject_cast<QComboBox*>(p.rig.d->properties()->editor("barcode.symbology"));
        const int i = box->findText(name);
        QVERIFY(i >= 0);
        box->setCurrentIndex(i);
        emit box->activated(i);
        QCOMPARE(int(p.rig.obj(QStringLiteral("箱码")).as<BarcodeData>()->symbology), symbology);
        // Of the four rows, only Code 128 hides the GS1 editor.
        QCOMPARE(p.gs1()->isVisible(), Symbology(symbology) != Symbology::Code128);
        // Switching the symbology never touches the data text.
        QCOMPARE(p.data(), kCarton);
    }

    // The font boxes show the template's family, also one that is not installed, and a family
    // picked applies.
    void fontBoxes_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("installed") << "Noto Sans CJK SC";
        // A family that is not installed must still appear as the box's current text.
        QTest::newRow("not installed") << "没有这种字体";
    }
    void fontBoxes() {
        QFETCH(QString, family);
        Template t = cartonTemplate(kCarton);
        // objects[1] is the text object 标题 from cartonTemplate.
        t.objects[1].as<TextData>()->fontFamily = family;
        Panel p(t);
        p.select(QStringLiteral("标题"));
        auto* box = qobject_cast<QComboBox*>(p.rig.d->properties()->editor("text.font"));
        QVERIFY(box);
        QCOMPARE(box->currentText(), family);
        const int other = box->findText(QStringLiteral("AR PL UKai CN"));
        // The test requires this family to be in the box's list.
        QVERIFY(other >= 0);
        box->setCurrentIndex(other);
        emit box->activated(other);
        QCOMPARE(p.rig.obj(QStringLiteral("标题")).as<TextData>()->fontFamily,
                 QStringLiteral("AR PL UKai CN"));
        // After undo, the box must follow the template back to the first family.
        p.rig.d->action(QStringLiteral("undo"))->trigger();
        QCOMPARE(box->currentText(), family);
    }
};

// QTEST_MAIN builds the application and runs each slot, feeding each one the rows of its _data
// slot.
QTEST_MAIN(PanelTest)
#include "panel_test.moc"
