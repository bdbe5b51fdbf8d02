// The change summary between two versions of a template: one edit of the base template per
// case, and the lines the user reads for it.
#include "core/template_diff.h"
#include "core/template_format.h"
#include "make_object.h"
#include "support.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tessreport;

namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void;
// a failed read is reported and the cases go on against whatever was read.
Template baseTemplate() {
    Template t;
    QString error;
    EXPECT_TRUE(format::readUtf8(test_support::packLabelBytes(), t, &error)) << error.toStdString();
    return t;
}

// Returns the first object with that name.
ReportObject& object(Template& t, const QString& name) {
    for (ReportObject& o : t.objects)
        if (o.name == name)
            return o;
    // On a miss the failure is recorded and the front object is returned, so the case's edit still
    // has something to write to; this needs at least one object in the template.
    ADD_FAILURE() << "no object " << name.toStdString();
    return t.objects.front();
}

// One case: what labels the failure trace, edit changes a copy of the base template, and expected
// is the exact list of lines, in order.
struct Edit {
    const char* what;
    std::function<void(Template&)> edit;
    QStringList expected;
};

TEST(TemplateDiff, OneLinePerKindOfChange) {
    // An empty edit must give an empty list, not a line saying nothing changed.
    const Edit edits[] = {
        {"nothing", [](Template&) {}, {}},
        {"label size",
         [](Template& t) { t.label.height = 80; },
         {QStringLiteral("标签尺寸：100 × 70 毫米 → 100 × 80 毫米")}},
        {"label margins and background",
         [](Template& t) {
             t.label.margins.left = 3.5;
             // A default QColor is invalid, and the summary shows it as 无.
             t.label.background = QColor();
         },
         {QStringLiteral("标签边距（左、上、右、下）：2、2、2、2 → 3.5、2、2、2 毫米"),
          QStringLiteral("标签背景色：#ffffff → 无")}},
        {"parameter added",
         [](Template& t) {
             // An appended parameter is reported with its type name.
             t.parameters.push_back({QStringLiteral("客户"), ParameterType::Text, {}, {}, {}});
         },
         {QStringLiteral("新增参数“客户”（文本）")}},
        {"parameter removed",
         [](Template& t) { t.parameters.erase(t.parameters.begin() + 7); },
         {QStringLiteral("删除参数“毛重”")}},
        {"parameter renamed, and the texts using it follow",
         [](Template& t) {
             // When every text and barcode using the parameter is renamed with it, only the rename
             // is reported, not the changed object data.
             t.parameter(QStringLiteral("箱号"))->name = QStringLiteral("箱码");
             object(t, QStringLiteral("箱号")).as<TextData>()->text = QStringLiteral("[#{箱码}#]");
             object(t, QStringLiteral("箱号条码")).as<BarcodeData>()->data =
                 QStringLiteral("[#{箱码}#]");
         },
         {QStringLiteral("参数“箱号”改名为“箱码”")}},
        {"parameter renamed and changed in one go",
         [](Template& t) {
             // A rename plus a change gives two lines: the rename first, then the change under the
             // new name.
             Parameter* p = t.parameter(QStringLiteral("净重"));
             p->name = QStringLiteral("净重kg");
             p->format = QStringLiteral("0.0");
             // The designer renames the field references too; a text left alone is no change.
             object(t, QStringLiteral("净重")).as<TextData>()->text =
                 QStringLiteral("[#{净重kg}#] kg");
         },
         {QStringLiteral("参数“净重”改名为“净重kg”"),
          QStringLiteral("参数“净重kg”：格式 “#,##0.00” → “0.0”")}},
        {"parameter renamed, a text still using the old name is left as it was",
         [](Template& t) { t.parameter(QStringLiteral("毛重"))->name = QStringLiteral("皮重"); },
         {QStringLiteral("参数“毛重”改名为“皮重”")}},
        {"parameter changed",
         [](Template& t) {
             // Two changed fields of one parameter share one line, joined by "，": type, then
             // sample value.
             Parameter* p = t.parameter(QStringLiteral("筒数"));
             p->type = ParameterType::Text;
             p->sample = QStringLiteral("二十四");
         },
         {QStringLiteral("参数“筒数”：类型 整数 → 文本，示例值 “24” → “二十四”")}},
        {"parameter bound to a counter",
         [](Template& t) {
             // The expected line shows the counter's name, prefix C, 6 digits, and the true flag
             // as 按批号.
             t.parameter(QStringLiteral("箱号"))->counter =
                 ParameterCounter{QStringLiteral("箱号"), QStringLiteral("C"), 6, true};
         },
         {QStringLiteral("参数“箱号”：计数器 无 → “箱号”，前缀 C，6 位，按批号")}},
        {"parameter bound to an SSCC counter and renamed",
         [](Template& t) {
             Parameter* p = t.parameter(QStringLiteral("箱号"));
             p->name = QStringLiteral("SSCC");
             // An SSCC counter is summed up by its extension digit, 3, instead of prefix and digit
             // count.
             p->counter =
                 ParameterCounter{QStringLiteral("出口箱"), {}, 0, false, ParameterSscc{3}};
             object(t, QStringLiteral("箱号")).as<TextData>()->text = QStringLiteral("[#{SSCC}#]");
             object(t, QStringLiteral("箱号条码")).as<BarcodeData>()->data =
                 QStringLiteral("[#{SSCC}#]");
         },
         {QStringLiteral("参数“箱号”改名为“SSCC”"),
          QStringLiteral("参数“SSCC”：计数器 无 → “出口箱”，SSCC 扩展位 3")}},
        {"parameters reordered",
         [](Template& t) { std::swap(t.parameters[0], t.parameters[1]); },
         {QStringLiteral("参数的顺序已改变")}},
        {"object added",
         [](Template& t) {
             // makeObject takes name, x, y, width, height, rotation and data; an ImageData object
             // is named 图片 in the line.
             t.objects.push_back(makeObject(QStringLiteral("徽标"), 80, 2, 15, 8, 0, ImageData{}));
         },
         {QStringLiteral("新增对象“徽标”（图片）")}},
        {"object removed",
         [](Template& t) { t.objects.pop_back(); },
         {QStringLiteral("删除对象“箱号条码”（条码）")}},
        {"object renamed",
         [](Template& t) { object(t, QStringLiteral("标题")).name = QStringLiteral("大标题"); },
         {QStringLiteral("对象“标题”改名为“大标题”")}},
        {"object moved",
         [](Template& t) { object(t, QStringLiteral("箱号条码")).y = 46.5; },
         {QStringLiteral("对象“箱号条码”移动：(4, 45) → (4, 46.5) 毫米")}},
        {"object resized",
         [](Template& t) { object(t, QStringLiteral("箱号条码")).width = 90; },
         {QStringLiteral("对象“箱号条码”大小：92 × 22.5 → 90 × 22.5 毫米")}},
        {"object changed",
         [](Template& t) {
             // Several changes of one object go on one line, with rotation before text and font
             // size, although the code sets rotation last.
             ReportObject& o = object(t, QStringLiteral("标题"));
             o.as<TextData>()->text = QStringLiteral("出口包装标签");
             o.as<TextData>()->fontSize = 12;
             o.rotation = 90;
         },
         {QStringLiteral("对象“标题”：旋转 0° → 90°，文本 “成品包装标签” → “出口包装标签”，"
                         "字号 15 → 12")}},
        {"barcode symbology and data",
         [](Template& t) {
             // A barcode's symbology and data changes share one line, with the symbology names
             // spelled out.
             BarcodeData* b = object(t, QStringLiteral("箱号条码")).as<BarcodeData>();
             b->symbology = Symbology::QrCode;
             b->data = QStringLiteral("[#{完整批号}#]");
         },
         {QStringLiteral("对象“箱号条码”：码制 Code 128 → QR Code，"
                         "数据 “[#{箱号}#]” → “[#{完整批号}#]”")}},
        {"object replaced by another kind under its name",
         [](Template& t) { object(t, QStringLiteral("标题线")).data = RectangleData{}; },
         {QStringLiteral("对象“标题线”：类型 直线 → 矩形")}},
        {"objects reordered",
         [](Template& t) { std::swap(t.objects.front(), t.objects.back()); },
         {QStringLiteral("对象的前后顺序已改变")}},
        {"moved and resized are two lines",
         [](Template& t) {
             // A move and a resize of one object are separate lines, the move first.
             ReportObject& o = object(t, QStringLiteral("箱号"));
             o.x = 21;
             o.height = 7;
         },
         {QStringLiteral("对象“箱号”移动：(20, 37) → (21, 37) 毫米"),
          QStringLiteral("对象“箱号”大小：77 × 6.5 → 77 × 7 毫米")}},
        {"unnamed objects pair up within their kind",
         [](Template& t) {
             // Two objects of different kinds lose their names; each still pairs with its old self
             // within its kind, giving renames instead of an add and a remove.
             object(t, QStringLiteral("分隔线1")).name.clear();
             object(t, QStringLiteral("边框")).name.clear();
         },
         {QStringLiteral("对象“边框”改名为未命名的矩形"),
          QStringLiteral("对象“分隔线1”改名为未命名的直线")}},
    };
    // The base is read once; each case edits its own copy, so no case sees another's edit.
    const Template base = baseTemplate();
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        Template after = base;
        e.edit(after);
        const QStringList lines = describeChanges(base, after);
        // The streamed text lists every actual line, so a failure shows the whole summary.
        EXPECT_EQ(lines, e.expected) << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// A long text is cut in the summary; when the cut hides the difference, the line says only
// that it changed.
TEST(TemplateDiff, LongTextsAreCut) {
    Template before = baseTemplate();
    Template after = before;
    // 40 identical characters, so the two texts differ only at the 41st, past the cut.
    const QString head(40, QChar(u'箱'));
    object(before, QStringLiteral("标题")).as<TextData>()->text = head + QStringLiteral("A");
    object(after, QStringLiteral("标题")).as<TextData>()->text = head + QStringLiteral("B");
    // The cut versions would look the same, so the line only says the text changed.
    EXPECT_EQ(describeChanges(before, after),
              QStringList{QStringLiteral("对象“标题”：文本已修改")});
    // Now the old text is cut to 30 characters plus "…", and the newline of the new text is shown
    // as a space.
    object(after, QStringLiteral("标题")).as<TextData>()->text = QStringLiteral("短\n标题");
    EXPECT_EQ(describeChanges(before, after),
              QStringList{QStringLiteral("对象“标题”：文本 “") + QString(30, QChar(u'箱')) +
                          QStringLiteral("…” → “短 标题”")});
}

} // namespace
