#include "template_diff.h"

#include <QHash>
#include <functional>
#include <optional>

namespace tessreport {
namespace {

QString num(double v) {
    return QString::number(v, 'g', 6);
}

// A text as the summary shows it: in Chinese quotes, on one line, cut after a few dozen
// characters (quoteForMessage of values.h speaks to the terminal, in English).
QString quoted(QString s) {
    constexpr qsizetype kMax = 30;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (s.size() > kMax) {
        qsizetype cut = kMax;
        if (s[cut - 1].isHighSurrogate()) // never inside a surrogate pair
            --cut;
        s = s.left(cut) + QStringLiteral("…");
    }
    return QStringLiteral("“%1”").arg(s);
}

QString yesNo(bool b) {
    return b ? QStringLiteral("是") : QStringLiteral("否");
}

QString colour(const QColor& c) {
    if (!c.isValid())
        return QStringLiteral("无");
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QString typeLabel(ParameterType t) {
    switch (t) {
    case ParameterType::Text:
        return QStringLiteral("文本");
    case ParameterType::Integer:
        return QStringLiteral("整数");
    case ParameterType::Float:
        return QStringLiteral("小数");
    case ParameterType::DateTime:
        return QStringLiteral("日期时间");
    }
    return {};
}

QString symbologyLabel(Symbology s) {
    switch (s) {
    case Symbology::Code128:
        return QStringLiteral("Code 128");
    case Symbology::Ean13:
        return QStringLiteral("EAN-13");
    case Symbology::QrCode:
        return QStringLiteral("QR Code");
    case Symbology::DataMatrix:
        return QStringLiteral("Data Matrix");
    case Symbology::Code39:
        return QStringLiteral("Code 39");
    case Symbology::Gs1_128:
        return QStringLiteral("GS1-128");
    case Symbology::Gs1DataMatrix:
        return QStringLiteral("GS1 Data Matrix");
    case Symbology::Gs1QrCode:
        return QStringLiteral("GS1 QR Code");
    }
    return {};
}

QString hAlignLabel(HAlign a) {
    return a == HAlign::Left     ? QStringLiteral("左")
           : a == HAlign::Center ? QStringLiteral("中")
                                 : QStringLiteral("右");
}

QString vAlignLabel(VAlign a) {
    return a == VAlign::Top      ? QStringLiteral("上")
           : a == VAlign::Middle ? QStringLiteral("中")
                                 : QStringLiteral("下");
}

QString objectLabel(const ReportObject& o) {
    return o.name.isEmpty() ? QStringLiteral("未命名的%1").arg(Template::kindLabel(o.kind()))
                            : QStringLiteral("“%1”").arg(o.name);
}

// One property of a kind's data as the user reads it; a change shows as "label old → new".
template <class D> struct Field {
    QString label;
    std::function<QString(const D&)> text;
};

template <class D>
QStringList fieldChanges(const D& b, const D& a, const std::vector<Field<D>>& f) {
    QStringList out;
    for (const Field<D>& field : f) {
        const QString from = field.text(b);
        const QString to = field.text(a);
        if (from == to)
            continue;
        out << QStringLiteral("%1 %2 → %3").arg(field.label, from, to);
    }
    return out;
}

// Values that a cut quote could show equal are named without them.
QString longText(const QString& label, const QString& b, const QString& a) {
    const QString from = quoted(b);
    const QString to = quoted(a);
    return from == to ? QStringLiteral("%1已修改").arg(label)
                      : QStringLiteral("%1 %2 → %3").arg(label, from, to);
}

QStringList textChanges(const TextData& b, const TextData& a) {
    QStringList out;
    if (b.text != a.text)
        out << longText(QStringLiteral("文本"), b.text, a.text);
    using F = Field<TextData>;
    out << fieldChanges<TextData>(
        b, a,
        {F{QStringLiteral("字体"), [](const TextData& d) { return d.fontFamily; }},
         F{QStringLiteral("字号"), [](const TextData& d) { return num(d.fontSize); }},
         F{QStringLiteral("粗体"), [](const TextData& d) { return yesNo(d.bold); }},
         F{QStringLiteral("斜体"), [](const TextData& d) { return yesNo(d.italic); }},
         F{QStringLiteral("下划线"), [](const TextData& d) { return yesNo(d.underline); }},
         F{QStringLiteral("颜色"), [](const TextData& d) { return colour(d.color); }},
         F{QStringLiteral("水平对齐"), [](const TextData& d) { return hAlignLabel(d.hAlign); }},
         F{QStringLiteral("垂直对齐"), [](const TextData& d) { return vAlignLabel(d.vAlign); }},
         F{QStringLiteral("自动换行"), [](const TextData& d) { return yesNo(d.wordWrap); }},
         F{QStringLiteral("自动缩小"), [](const TextData& d) { return yesNo(d.autoShrink); }},
         F{QStringLiteral("边框宽度"), [](const TextData& d) { return num(d.borderWidth); }},
         F{QStringLiteral("边框颜色"), [](const TextData& d) { return colour(d.borderColor); }},
         F{QStringLiteral("背景"), [](const TextData& d) { return colour(d.background); }}});
    return out;
}

QStringList barcodeChanges(const BarcodeData& b, const BarcodeData& a) {
    QStringList out;
    using F = Field<BarcodeData>;
    out << fieldChanges<BarcodeData>(b, a, {F{QStringLiteral("码制"), [](const BarcodeData& d) {
                                                  return symbologyLabel(d.symbology);
                                              }}});
    if (b.data != a.data)
        out << longText(QStringLiteral("数据"), b.data, a.data);
    out << fieldChanges<BarcodeData>(
        b, a,
        {F{QStringLiteral("显示文字"), [](const BarcodeData& d) { return yesNo(d.showText); }},
         F{QStringLiteral("字体"), [](const BarcodeData& d) { return d.fontFamily; }},
         F{QStringLiteral("字号"), [](const BarcodeData& d) { return num(d.fontSize); }},
         F{QStringLiteral("颜色"), [](const BarcodeData& d) { return colour(d.color); }},
         F{QStringLiteral("背景"), [](const BarcodeData& d) { return colour(d.background); }}});
    return out;
}

template <class D> QStringList shapeChanges(const D& b, const D& a) {
    using F = Field<D>;
    std::vector<F> fields{
        F{QStringLiteral("线宽"), [](const D& d) { return num(d.strokeWidth); }},
        F{QStringLiteral("线条颜色"), [](const D& d) { return colour(d.color); }}};
    if constexpr (!std::is_same_v<D, LineData>)
        fields.push_back(F{QStringLiteral("填充"), [](const D& d) { return colour(d.fill); }});
    if constexpr (std::is_same_v<D, RectangleData>)
        fields.push_back(
            F{QStringLiteral("圆角半径"), [](const D& d) { return num(d.cornerRadius); }});
    return fieldChanges<D>(b, a, fields);
}

QStringList imageChanges(const ImageData& b, const ImageData& a) {
    QStringList out;
    if (b.format != a.format || b.data != a.data)
        out << QStringLiteral("图片已更换");
    if (b.keepAspect != a.keepAspect)
        out << QStringLiteral("保持比例 %1 → %2").arg(yesNo(b.keepAspect), yesNo(a.keepAspect));
    return out;
}

// What changed in an object besides its box: rotation, flags, its kind's properties.
QStringList propertyChanges(const ReportObject& b, const ReportObject& a) {
    QStringList out;
    if (b.rotation != a.rotation)
        out << QStringLiteral("旋转 %1° → %2°").arg(b.rotation).arg(a.rotation);
    if (b.visible != a.visible)
        out << QStringLiteral("可见 %1 → %2").arg(yesNo(b.visible), yesNo(a.visible));
    if (b.locked != a.locked)
        out << QStringLiteral("锁定 %1 → %2").arg(yesNo(b.locked), yesNo(a.locked));
    if (b.kind() != a.kind()) {
        out << QStringLiteral("类型 %1 → %2")
                   .arg(Template::kindLabel(b.kind()), Template::kindLabel(a.kind()));
    } else if (auto t = b.as<TextData>()) {
        out << textChanges(*t, *a.as<TextData>());
    } else if (auto c = b.as<BarcodeData>()) {
        out << barcodeChanges(*c, *a.as<BarcodeData>());
    } else if (auto l = b.as<LineData>()) {
        out << shapeChanges(*l, *a.as<LineData>());
    } else if (auto r = b.as<RectangleData>()) {
        out << shapeChanges(*r, *a.as<RectangleData>());
    } else if (auto e = b.as<EllipseData>()) {
        out << shapeChanges(*e, *a.as<EllipseData>());
    } else if (auto i = b.as<ImageData>()) {
        out << imageChanges(*i, *a.as<ImageData>());
    }
    if (b.extra != a.extra)
        out << QStringLiteral("其他设置已修改");
    return out;
}

// Pairs of positions (before, after) of the same item, and what is left on either side. Items
// are matched by key, the k-th of a key in one list with the k-th in the other.
struct Matching {
    std::vector<std::pair<size_t, size_t>> kept;
    std::vector<size_t> removed; // positions in before
    std::vector<size_t> added;   // positions in after
};

Matching matchByKey(const QStringList& before, const QStringList& after) {
    Matching m;
    QHash<QString, std::vector<size_t>> free; // key -> unmatched positions in after, in order
    for (size_t i = 0; i < size_t(after.size()); ++i)
        free[after[qsizetype(i)]].push_back(i);
    std::vector<bool> used(size_t(after.size()), false);
    for (size_t i = 0; i < size_t(before.size()); ++i) {
        auto it = free.find(before[qsizetype(i)]);
        if (it == free.end() || it->empty()) {
            m.removed.push_back(i);
            continue;
        }
        m.kept.emplace_back(i, it->front());
        used[it->front()] = true;
        it->erase(it->begin());
    }
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i])
            m.added.push_back(i);
    return m;
}

// Removed and added items that `same` takes for one item under another name become a rename.
std::vector<std::pair<size_t, size_t>>
pairRenames(Matching& m, const std::function<bool(size_t, size_t)>& same) {
    std::vector<std::pair<size_t, size_t>> renamed;
    for (auto r = m.removed.begin(); r != m.removed.end();) {
        auto a =
            std::find_if(m.added.begin(), m.added.end(), [&](size_t x) { return same(*r, x); });
        if (a == m.added.end()) {
            ++r;
            continue;
        }
        renamed.emplace_back(*r, *a);
        m.added.erase(a);
        r = m.removed.erase(r);
    }
    return renamed;
}

// True when the kept items are no longer in the same order relative to each other.
bool reordered(std::vector<std::pair<size_t, size_t>> kept) {
    std::sort(kept.begin(), kept.end());
    for (size_t i = 1; i < kept.size(); ++i)
        if (kept[i].second < kept[i - 1].second)
            return true;
    return false;
}

QString renameFields(const QString& text, const QHash<QString, QString>& renamed) {
    if (renamed.isEmpty())
        return text;
    QString out;
    for (const TextPiece& piece : splitFields(text)) {
        if (piece.isField)
            out += kFieldOpen.toString() + renamed.value(piece.text, piece.text) +
                   kFieldClose.toString();
        else
            out += piece.text;
    }
    return out;
}

void describeLabel(const Label& b, const Label& a, QStringList& out) {
    if (b.width != a.width || b.height != a.height)
        out << QStringLiteral("标签尺寸：%1 × %2 毫米 → %3 × %4 毫米")
                   .arg(num(b.width), num(b.height), num(a.width), num(a.height));
    if (b.margins != a.margins) {
        const auto text = [](const Margins& m) {
            return QStringLiteral("%1、%2、%3、%4")
                .arg(num(m.left), num(m.top), num(m.right), num(m.bottom));
        };
        out << QStringLiteral("标签边距（左、上、右、下）：%1 → %2 毫米")
                   .arg(text(b.margins), text(a.margins));
    }
    if (b.background != a.background)
        out << QStringLiteral("标签背景色：%1 → %2")
                   .arg(colour(b.background), colour(a.background));
    if (b.extra != a.extra)
        out << QStringLiteral("标签的其他设置已修改");
}

// "“箱号”，前缀 C，6 位，按批号" or "无".
QString counterLabel(const std::optional<ParameterCounter>& c) {
    if (!c)
        return QStringLiteral("无");
    QStringList parts{quoted(c->name)};
    if (!c->prefix.isEmpty())
        parts << QStringLiteral("前缀 %1").arg(c->prefix);
    if (c->width > 0)
        parts << QStringLiteral("%1 位").arg(c->width);
    if (c->perBatch)
        parts << QStringLiteral("按批号");
    if (c->sscc)
        parts << QStringLiteral("SSCC 扩展位 %1").arg(c->sscc->extension);
    return parts.join(QStringLiteral("，"));
}

QStringList parameterChanges(const Parameter& b, const Parameter& a) {
    QStringList out;
    if (b.type != a.type)
        out << QStringLiteral("类型 %1 → %2").arg(typeLabel(b.type), typeLabel(a.type));
    if (b.format != a.format)
        out << QStringLiteral("格式 %1 → %2").arg(quoted(b.format), quoted(a.format));
    if (b.sample != a.sample)
        out << QStringLiteral("示例值 %1 → %2").arg(quoted(b.sample), quoted(a.sample));
    if (b.counter != a.counter)
        out << QStringLiteral("计数器 %1 → %2")
                   .arg(counterLabel(b.counter), counterLabel(a.counter));
    if (b.extra != a.extra)
        out << QStringLiteral("其他设置已修改");
    return out;
}

// Returns the renames (old name -> new name) for the objects' field references.
QHash<QString, QString> describeParameters(const std::vector<Parameter>& b,
                                           const std::vector<Parameter>& a, QStringList& out) {
    QStringList bNames, aNames;
    for (const Parameter& p : b)
        bNames << p.name;
    for (const Parameter& p : a)
        aNames << p.name;
    Matching m = matchByKey(bNames, aNames);
    auto renamed = pairRenames(m, [&](size_t i, size_t j) {
        return b[i].type == a[j].type && b[i].format == a[j].format && b[i].sample == a[j].sample &&
               b[i].counter == a[j].counter && b[i].extra == a[j].extra;
    });
    // One left on each side at the same place: renamed and changed in one go.
    if (m.removed.size() == 1 && m.added.size() == 1 && m.removed[0] == m.added[0]) {
        renamed.emplace_back(m.removed[0], m.added[0]);
        m.removed.clear();
        m.added.clear();
    }
    for (size_t i : m.removed)
        out << QStringLiteral("删除参数“%1”").arg(b[i].name);
    QHash<QString, QString> renames;
    for (const auto& [i, j] : renamed) {
        out << QStringLiteral("参数“%1”改名为“%2”").arg(b[i].name, a[j].name);
        renames.insert(b[i].name, a[j].name);
    }
    for (size_t j : m.added)
        out << QStringLiteral("新增参数“%1”（%2）").arg(a[j].name, typeLabel(a[j].type));
    auto changed = m.kept;
    changed.insert(changed.end(), renamed.begin(), renamed.end());
    std::sort(changed.begin(), changed.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    for (const auto& [i, j] : changed) {
        const QStringList what = parameterChanges(b[i], a[j]);
        if (!what.isEmpty())
            out << QStringLiteral("参数“%1”：%2").arg(a[j].name, what.join(QStringLiteral("，")));
    }
    if (reordered(changed))
        out << QStringLiteral("参数的顺序已改变");
    return renames;
}

// `from` with the field references that `to` renamed along with their parameter taken as
// renamed: following a parameter's rename is not a change of the object's own.
ReportObject followRenames(ReportObject from, const ReportObject& to,
                           const QHash<QString, QString>& renamedFields) {
    if (auto t = from.as<TextData>();
        t && to.as<TextData>() && renameFields(t->text, renamedFields) == to.as<TextData>()->text)
        t->text = to.as<TextData>()->text;
    else if (auto c = from.as<BarcodeData>();
             c && to.as<BarcodeData>() &&
             renameFields(c->data, renamedFields) == to.as<BarcodeData>()->data)
        c->data = to.as<BarcodeData>()->data;
    return from;
}

void describeObjects(const std::vector<ReportObject>& b, const std::vector<ReportObject>& a,
                     const QHash<QString, QString>& renamedFields, QStringList& out) {
    const auto key = [](const ReportObject& o) {
        // Unnamed objects pair up within their kind.
        return o.name.isEmpty() ? QStringLiteral("\x01") + Template::kindName(o.kind()) : o.name;
    };
    QStringList bKeys, aKeys;
    for (const ReportObject& o : b)
        bKeys << key(o);
    for (const ReportObject& o : a)
        aKeys << key(o);
    Matching m = matchByKey(bKeys, aKeys);
    const auto renamed = pairRenames(m, [&](size_t i, size_t j) {
        ReportObject renamedCopy = followRenames(b[i], a[j], renamedFields);
        renamedCopy.name = a[j].name;
        return renamedCopy == a[j];
    });
    for (size_t i : m.removed)
        out << QStringLiteral("删除对象%1（%2）")
                   .arg(objectLabel(b[i]), Template::kindLabel(b[i].kind()));
    for (const auto& [i, j] : renamed)
        out << QStringLiteral("对象%1改名为%2").arg(objectLabel(b[i]), objectLabel(a[j]));
    for (size_t j : m.added)
        out << QStringLiteral("新增对象%1（%2）")
                   .arg(objectLabel(a[j]), Template::kindLabel(a[j].kind()));

    auto kept = m.kept;
    std::sort(kept.begin(), kept.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    for (const auto& [i, j] : kept) {
        const ReportObject& to = a[j];
        const ReportObject from = followRenames(b[i], to, renamedFields);
        const QString name = objectLabel(to);
        if (from.x != to.x || from.y != to.y)
            out << QStringLiteral("对象%1移动：(%2, %3) → (%4, %5) 毫米")
                       .arg(name, num(from.x), num(from.y), num(to.x), num(to.y));
        if (from.width != to.width || from.height != to.height)
            out << QStringLiteral("对象%1大小：%2 × %3 → %4 × %5 毫米")
                       .arg(name, num(from.width), num(from.height), num(to.width), num(to.height));
        const QStringList what = propertyChanges(from, to);
        if (!what.isEmpty())
            out << QStringLiteral("对象%1：%2").arg(name, what.join(QStringLiteral("，")));
    }
    kept.insert(kept.end(), renamed.begin(), renamed.end());
    if (reordered(kept))
        out << QStringLiteral("对象的前后顺序已改变");
}

} // namespace

QStringList describeChanges(const Template& before, const Template& after) {
    QStringList out;
    describeLabel(before.label, after.label, out);
    const auto renames = describeParameters(before.parameters, after.parameters, out);
    describeObjects(before.objects, after.objects, renames, out);
    if (before.extra != after.extra)
        out << QStringLiteral("模板的其他设置已修改");
    return out;
}

} // namespace tessreport
