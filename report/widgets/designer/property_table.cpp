/*
 * Builds the ordered list of property descriptions that the panel turns into editors: the box
 * properties that apply to any object come first, then each kind's own. Each entry joins a key, a
 * label and an editor type with get and set functions. The member helper binds a member of one
 * kind's data through a pointer to member, common takes explicit accessors, and range adds bounds,
 * step and tip. The list order sets the row order within each group. A Choice entry stores the
 * chosen row's index, so its choice list must line up with the stored values.
 */
#include "property_table.h"

#include "edit_ops.h"

namespace tessreport {
namespace {

using P = PropertyPanel::Property;

// A property stored in a member of one kind's data.
template <class D, class V>
P member(ObjectKind kind, const char* key, const QString& label, P::Type type, V D::*m) {
    P p;
    p.kind = kind;
    p.key = QString::fromLatin1(key);
    p.label = label;
    p.type = type;
    // An object of another kind yields a null QVariant. An enum member is read as its int, which
    // is how Choice editors select a row.
    p.get = [m](const ReportObject& o) -> QVariant {
        const D* d = o.as<D>();
        if (!d)
            return {};
        if constexpr (std::is_enum_v<V>)
            return int(d->*m);
        else
            return QVariant::fromValue(d->*m);
    };
    // An object of another kind is left unchanged. An enum takes the int as its value, so the
    // choice in row 2 stores the enum's value 2.
    p.set = [m](ReportObject& o, const QVariant& v) {
        D* d = o.as<D>();
        if (!d)
            return;
        if constexpr (std::is_enum_v<V>)
            d->*m = static_cast<V>(v.toInt());
        else
            d->*m = v.value<V>();
    };
    return p;
}

P common(const char* key, const QString& label, P::Type type,
         std::function<QVariant(const ReportObject&)> get,
         std::function<void(ReportObject&, const QVariant&)> set) {
    P p;
    p.key = QString::fromLatin1(key);
    p.label = label;
    p.type = type;
    p.get = std::move(get);
    p.set = std::move(set);
    return p;
}

// Returns the same entry so it can be adjusted in place, as with v.back() below.
P& range(P& p, double min, double max, double step, const QString& tip = {}) {
    p.min = min;
    p.max = max;
    p.step = step;
    p.tip = tip;
    return p;
}

} // namespace

std::vector<PropertyPanel::Property> allProperties() {
    std::vector<P> v;
    v.push_back(common(
        "name", QStringLiteral("名称"), P::Line, [](const ReportObject& o) { return o.name; },
        [](ReportObject& o, const QVariant& x) { o.name = x.toString(); }));
    // Captures v by reference and appends to it. Every length is rounded through edits::roundMm on
    // set and is capped at 10000, with the given minimum as the floor.
    auto length = [&](const char* key, const QString& label, double ReportObject::*m, double min) {
        P p = common(
            key, label, P::Double, [m](const ReportObject& o) { return o.*m; },
            [m](ReportObject& o, const QVariant& x) { o.*m = edits::roundMm(x.toDouble()); });
        v.push_back(range(p, min, 10000, 0.1, QStringLiteral("毫米")));
    };
    // Positions may be negative, down to -10000; sizes below start at 0.
    length("x", QStringLiteral("X"), &ReportObject::x, -10000);
    length("y", QStringLiteral("Y"), &ReportObject::y, -10000);
    length("width", QStringLiteral("宽度"), &ReportObject::width, 0);
    length("height", QStringLiteral("高度"), &ReportObject::height, 0);
    {
        // The stored angle maps to a choice row and back. 270 is read as 270 / 90 = 3, and row 3
        // is stored as (3 % 4) * 90 = 270.
        P p = common(
            "rotation", QStringLiteral("旋转"), P::Choice,
            [](const ReportObject& o) { return o.rotation / 90; },
            [](ReportObject& o, const QVariant& x) { o.rotation = (x.toInt() % 4) * 90; });
        // Row order 0, 90, 180, 270 matches the index arithmetic above.
        p.choices = {QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"),
                     QStringLiteral("270°")};
        p.tip = QStringLiteral("内容在框内顺时针旋转");
        v.push_back(p);
    }
    v.push_back(common(
        "visible", QStringLiteral("可见"), P::Bool, [](const ReportObject& o) { return o.visible; },
        [](ReportObject& o, const QVariant& x) { o.visible = x.toBool(); }));
    v.push_back(common(
        "locked", QStringLiteral("锁定"), P::Bool, [](const ReportObject& o) { return o.locked; },
        [](ReportObject& o, const QVariant& x) { o.locked = x.toBool(); }));

    const auto T = ObjectKind::Text;
    // The row chosen is stored as the alignment enum's int, so row n sets value n.
    const QStringList hAligns{QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")};
    const QStringList vAligns{QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")};
    // A Text entry becomes a multi-line editor, which also gets the field insertion button.
    v.push_back(member(T, "text.text", QStringLiteral("文本"), P::Text, &TextData::text));
    v.back().tip = QStringLiteral("字段写作 [#{参数名}#]；Ctrl+Enter 确定");
    // Font entries show the installed families, plus the stored name when that family is missing.
    v.push_back(member(T, "text.font", QStringLiteral("字体"), P::Font, &TextData::fontFamily));
    v.push_back(member(T, "text.size", QStringLiteral("字号"), P::Double, &TextData::fontSize));
    // Font sizes run from 0.5 to 1000 in half steps.
    range(v.back(), 0.5, 1000, 0.5, QStringLiteral("磅"));
    v.push_back(member(T, "text.bold", QStringLiteral("粗体"), P::Bool, &TextData::bold));
    v.push_back(member(T, "text.italic", QStringLiteral("斜体"), P::Bool, &TextData::italic));
    v.push_back(
        member(T, "text.underline", QStringLiteral("下划线"), P::Bool, &TextData::underline));
    v.push_back(member(T, "text.color", QStringLiteral("颜色"), P::Color, &TextData::color));
    v.push_back(member(T, "text.align", QStringLiteral("水平对齐"), P::Choice, &TextData::hAlign));
    v.back().choices = hAligns;
    v.push_back(member(T, "text.valign", QStringLiteral("垂直对齐"), P::Choice, &TextData::vAlign));
    v.back().choices = vAligns;
    v.push_back(member(T, "text.wrap", QStringLiteral("自动换行"), P::Bool, &TextData::wordWrap));
    v.push_back(
        member(T, "text.shrink", QStringLiteral("自动缩小"), P::Bool, &TextData::autoShrink));
    v.back().tip = QStringLiteral("放不下时缩小字号，从不放大");
    v.push_back(member(T, "text.borderWidth", QStringLiteral("边框宽度"), P::Double,
                       &TextData::borderWidth));
    range(v.back(), 0, 100, 0.1, QStringLiteral("毫米；0 = 无边框"));
    v.push_back(member(T, "text.borderColor", QStringLiteral("边框颜色"), P::Color,
                       &TextData::borderColor));
    v.push_back(member(T, "text.background", QStringLiteral("背景"), P::OptionalColor,
                       &TextData::background));

    const auto B = ObjectKind::Barcode;
    v.push_back(
        member(B, "barcode.symbology", QStringLiteral("码制"), P::Choice, &BarcodeData::symbology));
    // In the order of Symbology.
    v.back().choices = {QStringLiteral("Code 128"),       QStringLiteral("EAN-13"),
                        QStringLiteral("QR Code"),        QStringLiteral("Data Matrix"),
                        QStringLiteral("Code 39"),        QStringLiteral("GS1-128"),
                        QStringLiteral("GS1 DataMatrix"), QStringLiteral("GS1 QR Code")};
    // The panel matches this key to place the GS1 element editor under its row.
    v.push_back(member(B, "barcode.data", QStringLiteral("数据"), P::Text, &BarcodeData::data));
    v.back().tip = QStringLiteral("字段写作 [#{参数名}#]；Ctrl+Enter 确定");
    v.push_back(
        member(B, "barcode.showText", QStringLiteral("显示文字"), P::Bool, &BarcodeData::showText));
    v.push_back(
        member(B, "barcode.font", QStringLiteral("字体"), P::Font, &BarcodeData::fontFamily));
    v.push_back(
        member(B, "barcode.size", QStringLiteral("字号"), P::Double, &BarcodeData::fontSize));
    range(v.back(), 0.5, 1000, 0.5, QStringLiteral("磅"));
    v.push_back(member(B, "barcode.color", QStringLiteral("颜色"), P::Color, &BarcodeData::color));
    v.push_back(member(B, "barcode.background", QStringLiteral("背景"), P::OptionalColor,
                       &BarcodeData::background));

    // Line entries have no Choice, so none of them relies on list order.
    v.push_back(member(ObjectKind::Line, "line.strokeWidth", QStringLiteral("线宽"), P::Double,
                       &LineData::strokeWidth));
    range(v.back(), 0, 100, 0.1, QStringLiteral("毫米"));
    v.push_back(
        member(ObjectKind::Line, "line.color", QStringLiteral("颜色"), P::Color, &LineData::color));

    const auto R = ObjectKind::Rectangle;
    v.push_back(member(R, "rect.strokeWidth", QStringLiteral("线宽"), P::Double,
                       &RectangleData::strokeWidth));
    range(v.back(), 0, 100, 0.1, QStringLiteral("毫米；0 = 无边线"));
    v.push_back(
        member(R, "rect.color", QStringLiteral("边线颜色"), P::Color, &RectangleData::color));
    v.push_back(
        member(R, "rect.fill", QStringLiteral("填充"), P::OptionalColor, &RectangleData::fill));
    v.push_back(member(R, "rect.cornerRadius", QStringLiteral("圆角半径"), P::Double,
                       &RectangleData::cornerRadius));
    range(v.back(), 0, 1000, 0.1, QStringLiteral("毫米"));

    const auto E = ObjectKind::Ellipse;
    v.push_back(member(E, "ellipse.strokeWidth", QStringLiteral("线宽"), P::Double,
                       &EllipseData::strokeWidth));
    range(v.back(), 0, 100, 0.1, QStringLiteral("毫米；0 = 无边线"));
    v.push_back(
        member(E, "ellipse.color", QStringLiteral("边线颜色"), P::Color, &EllipseData::color));
    v.push_back(
        member(E, "ellipse.fill", QStringLiteral("填充"), P::OptionalColor, &EllipseData::fill));

    // The image's content is not a table entry; it is set through the panel's image load button.
    v.push_back(member(ObjectKind::Image, "image.keepAspect", QStringLiteral("保持比例"), P::Bool,
                       &ImageData::keepAspect));
    return v;
}

} // namespace tessreport
