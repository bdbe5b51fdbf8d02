#include "template_format.h"
#include "translate.h"

#include "json_text.h"
#include "limits.h"
#include "values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringDecoder>
#include <cmath>
#include <stdexcept>

namespace tessreport::format {
namespace {

struct ReadError : std::runtime_error {
    explicit ReadError(const QString& m)
        : std::runtime_error(m.toStdString()) {}
};

// Pairs of JSON names and enum values, one table per enum.
template <class E> struct EnumName {
    const char* name;
    E value;
};
constexpr EnumName<HAlign> kHAligns[] = {
    {"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}};
constexpr EnumName<VAlign> kVAligns[] = {
    {"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}};
constexpr EnumName<Symbology> kSymbologies[] = {{"code128", Symbology::Code128},
                                                {"ean13", Symbology::Ean13},
                                                {"qrcode", Symbology::QrCode},
                                                {"datamatrix", Symbology::DataMatrix},
                                                {"code39", Symbology::Code39},
                                                {"gs1-128", Symbology::Gs1_128},
                                                {"gs1-datamatrix", Symbology::Gs1DataMatrix},
                                                {"gs1-qr", Symbology::Gs1QrCode}};
constexpr EnumName<ParameterType> kParamTypes[] = {{"text", ParameterType::Text},
                                                   {"integer", ParameterType::Integer},
                                                   {"float", ParameterType::Float},
                                                   {"datetime", ParameterType::DateTime}};
constexpr EnumName<ImageFormat> kImageFormats[] = {{"png", ImageFormat::Png},
                                                   {"svg", ImageFormat::Svg}};
constexpr EnumName<ObjectKind> kKinds[] = {
    {"text", ObjectKind::Text},       {"barcode", ObjectKind::Barcode},
    {"line", ObjectKind::Line},       {"rectangle", ObjectKind::Rectangle},
    {"ellipse", ObjectKind::Ellipse}, {"image", ObjectKind::Image}};

template <class E, size_t N> QString enumName(const EnumName<E> (&table)[N], E v) {
    for (const auto& e : table)
        if (e.value == v)
            return QString::fromLatin1(e.name);
    return {};
}

// Reads the members of one JSON object; remembers which keys it used so the rest can be kept.
class ObjectReader {
public:
    ObjectReader(const QJsonObject& o, QString path)
        : obj(o)
        , where(std::move(path)) {}

    double number(const char* key, double def, double min = -1e6, double max = 1e6,
                  bool required = false) {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            if (required)
                fail(key, Tr::tr("is missing"));
            return def;
        }
        if (!v.isDouble())
            fail(key, Tr::tr("is not a number"));
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < min || d > max)
            fail(key, Tr::tr("is out of range (%1 to %2)").arg(min).arg(max));
        return d;
    }
    int integer(const char* key, int def) {
        const double d = number(key, def, -1e9, 1e9);
        if (d != std::floor(d))
            fail(key, Tr::tr("is not a whole number"));
        return static_cast<int>(d);
    }
    bool boolean(const char* key, bool def) {
        const QJsonValue v = take(key);
        if (v.isUndefined())
            return def;
        if (!v.isBool())
            fail(key, Tr::tr("is not true or false"));
        return v.toBool();
    }
    QString string(const char* key, const QString& def = {}, bool required = false) {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            if (required)
                fail(key, Tr::tr("is missing"));
            return def;
        }
        if (!v.isString())
            fail(key, Tr::tr("is not a string"));
        QString s = v.toString();
        // A "\ud800" escape alone: no character, and it would print as something else.
        if (!s.isValidUtf16())
            fail(key, Tr::tr("holds an unpaired surrogate (\\u escape)"));
        return s;
    }
    // A string of at most `limit` characters.
    QString text(const char* key, qsizetype limit, const QString& what) {
        QString s = string(key);
        if (s.size() > limit)
            fail(key, Tr::tr("has %1 characters; %2 holds at most %3")
                          .arg(s.size())
                          .arg(what)
                          .arg(limit));
        return s;
    }
    QColor color(const char* key, const QColor& def) {
        const QJsonValue v = take(key);
        if (v.isUndefined())
            return def;
        if (!v.isString())
            fail(key, Tr::tr("is not a colour string"));
        const QString s = v.toString();
        if (s.isEmpty())
            return {};
        const QColor c = QColor::fromString(s);
        if (!c.isValid())
            fail(key, Tr::tr("is not a colour: %1").arg(quoteForMessage(s)));
        // 8 bits a channel, as written back ("#fff000000" has 12).
        return QColor::fromRgba(c.rgba());
    }
    template <class E, size_t N>
    E enumeration(const char* key, const EnumName<E> (&table)[N], E def, bool required = false) {
        const QString s = string(key, QString(), required);
        if (s.isNull() && !obj.contains(QLatin1String(key)))
            return def;
        for (const auto& e : table)
            if (s == QLatin1String(e.name))
                return e.value;
        fail(key, Tr::tr("has an unknown value %1").arg(quoteForMessage(s)));
    }
    QJsonArray array(const char* key) {
        const QJsonValue v = take(key);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(key, Tr::tr("is not an array"));
        return v.toArray();
    }
    QJsonObject object(const char* key, bool required) {
        const QJsonValue v = take(key);
        if (v.isUndefined() && !required)
            return {};
        if (!v.isObject())
            fail(key, v.isUndefined() ? Tr::tr("is missing") : Tr::tr("is not an object"));
        return v.toObject();
    }
    // The keys nobody asked for.
    QJsonObject rest() const {
        QJsonObject r;
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!used.contains(it.key()))
                r.insert(it.key(), it.value());
        return r;
    }
    [[noreturn]] void fail(const char* key, const QString& what) const {
        throw ReadError(QStringLiteral("%1.%2 %3").arg(where, QLatin1String(key), what));
    }
    const QString& path() const { return where; }
    bool has(const char* key) const { return obj.contains(QLatin1String(key)); }

private:
    QJsonValue take(const char* key) {
        const QString k = QLatin1String(key);
        used.insert(k);
        return obj.value(k);
    }
    QJsonObject obj;
    QString where;
    QSet<QString> used;
};

void readBox(ObjectReader& r, ReportObject& o) {
    o.name = r.string("name");
    o.x = r.number("x", 0);
    o.y = r.number("y", 0);
    o.width = r.number("width", 10, 0);
    o.height = r.number("height", 10, 0);
    o.rotation = r.integer("rotation", 0);
    if (o.rotation % 90 != 0 || o.rotation < 0 || o.rotation >= 360)
        r.fail("rotation", Tr::tr("must be 0, 90, 180 or 270"));
    o.visible = r.boolean("visible", true);
    o.locked = r.boolean("locked", false);
}

ObjectData readData(ObjectReader& r, ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text: {
        TextData d;
        d.text = r.text("text", limits::kMaxTextChars, Tr::tr("a text"));
        d.fontFamily = r.string("font", d.fontFamily);
        d.fontSize = r.number("size", d.fontSize, 0.5, 1000);
        d.bold = r.boolean("bold", false);
        d.italic = r.boolean("italic", false);
        d.underline = r.boolean("underline", false);
        d.color = r.color("color", d.color);
        d.hAlign = r.enumeration("align", kHAligns, d.hAlign);
        d.vAlign = r.enumeration("valign", kVAligns, d.vAlign);
        d.wordWrap = r.boolean("wrap", false);
        d.autoShrink = r.boolean("shrink", false);
        d.borderWidth = r.number("borderWidth", 0, 0, 100);
        d.borderColor = r.color("borderColor", d.borderColor);
        d.background = r.color("background", {});
        return d;
    }
    case ObjectKind::Barcode: {
        BarcodeData d;
        d.symbology = r.enumeration("symbology", kSymbologies, d.symbology, true);
        d.data = r.text("data", limits::kMaxBarcodeChars, Tr::tr("a barcode"));
        d.showText = r.boolean("showText", true);
        d.fontFamily = r.string("font", d.fontFamily);
        d.fontSize = r.number("size", d.fontSize, 0.5, 1000);
        d.color = r.color("color", d.color);
        d.background = r.color("background", {});
        return d;
    }
    case ObjectKind::Line: {
        LineData d;
        d.strokeWidth = r.number("strokeWidth", d.strokeWidth, 0, 100);
        d.color = r.color("color", d.color);
        return d;
    }
    case ObjectKind::Rectangle: {
        RectangleData d;
        d.strokeWidth = r.number("strokeWidth", d.strokeWidth, 0, 100);
        d.color = r.color("color", d.color);
        d.fill = r.color("fill", {});
        d.cornerRadius = r.number("cornerRadius", 0, 0, 1000);
        return d;
    }
    case ObjectKind::Ellipse: {
        EllipseData d;
        d.strokeWidth = r.number("strokeWidth", d.strokeWidth, 0, 100);
        d.color = r.color("color", d.color);
        d.fill = r.color("fill", {});
        return d;
    }
    case ObjectKind::Image: {
        ImageData d;
        d.format = r.enumeration("format", kImageFormats, d.format, true);
        const auto decoded = QByteArray::fromBase64Encoding(
            r.string("data").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            r.fail("data", Tr::tr("is not base64"));
        d.data = *decoded;
        d.keepAspect = r.boolean("keepAspect", true);
        return d;
    }
    }
    return TextData{};
}

// Known keys win over kept unknown ones of the same name (there are none after a read).
QJsonObject merged(QJsonObject extra, const QJsonObject& known) {
    for (auto it = known.begin(); it != known.end(); ++it)
        extra.insert(it.key(), it.value());
    return extra;
}

// A parameter's "counter": {"name": "箱号", "prefix": "C", "width": 6, "per_batch": true,
// "sscc": {"extension": 3}}; absent when the parameter takes no number.
std::optional<ParameterCounter> readCounter(ObjectReader& pr) {
    if (!pr.has("counter"))
        return std::nullopt;
    ObjectReader cr(pr.object("counter", true), pr.path() + QStringLiteral(".counter"));
    ParameterCounter c;
    c.name = cr.string("name", {}, true);
    c.prefix = cr.string("prefix");
    c.width = cr.integer("width", 0);
    c.perBatch = cr.boolean("per_batch", false);
    if (cr.has("sscc")) {
        ObjectReader sr(cr.object("sscc", true), cr.path() + QStringLiteral(".sscc"));
        if (!sr.has("extension"))
            sr.fail("extension", QStringLiteral("is missing"));
        c.sscc = ParameterSscc{sr.integer("extension", 0), {}};
        c.sscc->extra = sr.rest();
    }
    c.extra = cr.rest();
    if (const QString problem = counterProblem(c); !problem.isEmpty())
        throw ReadError(cr.path() + QLatin1Char(' ') + problem);
    return c;
}

QJsonObject writeCounter(const ParameterCounter& c) {
    QJsonObject j{
        {"name", c.name}, {"prefix", c.prefix}, {"width", c.width}, {"per_batch", c.perBatch}};
    if (c.sscc)
        j["sscc"] = merged(c.sscc->extra, {{"extension", c.sscc->extension}});
    return merged(c.extra, j);
}

Template readDocument(const QJsonObject& root) {
    ObjectReader r(root, QStringLiteral("document"));
    Template t;
    if (r.string("format", {}, true) != QLatin1String(kFormatName))
        r.fail("format", Tr::tr("is not \"%1\"").arg(QLatin1String(kFormatName)));
    const int version = r.integer("version", 0);
    if (version < 1)
        r.fail("version", Tr::tr("must be 1 or higher"));
    if (version > kVersion)
        throw ReadError(Tr::tr("the template was written by a newer version of Tessmark "
                               "(format version %1; this version reads up to %2); "
                               "update Tessmark to open it")
                            .arg(version)
                            .arg(kVersion));

    ObjectReader lr(r.object("label", true), QStringLiteral("label"));
    t.label.width = lr.number("width", 0, 0.1, 10000, true);
    t.label.height = lr.number("height", 0, 0.1, 10000, true);
    t.label.margins.left = lr.number("marginLeft", 0, 0, 10000);
    t.label.margins.top = lr.number("marginTop", 0, 0, 10000);
    t.label.margins.right = lr.number("marginRight", 0, 0, 10000);
    t.label.margins.bottom = lr.number("marginBottom", 0, 0, 10000);
    t.label.background = lr.color("background", Qt::white);
    t.label.extra = lr.rest();

    const QJsonArray params = r.array("parameters");
    if (params.size() > limits::kMaxParameters)
        r.fail("parameters", Tr::tr("has %1 parameters; a template holds at most %2")
                                 .arg(params.size())
                                 .arg(limits::kMaxParameters));
    QSet<QString> names;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString where = QStringLiteral("parameters[%1]").arg(i);
        if (!params[i].isObject())
            throw ReadError(where + Tr::tr(" is not an object"));
        ObjectReader pr(params[i].toObject(), where);
        Parameter p;
        p.name = pr.string("name", {}, true);
        if (p.name.isEmpty())
            pr.fail("name", Tr::tr("is empty"));
        if (names.contains(p.name))
            pr.fail("name", QStringLiteral("repeats %1").arg(quoteForMessage(p.name)));
        names.insert(p.name);
        p.type = pr.enumeration("type", kParamTypes, ParameterType::Text);
        p.format = pr.string("format");
        p.sample = pr.string("sample");
        try {
            p.counter = readCounter(pr);
        } catch (const ReadError& e) {
            throw ReadError(QString::fromUtf8(e.what()) +
                            QStringLiteral(" (parameter %1)").arg(quoteForMessage(p.name)));
        }
        p.extra = pr.rest();
        t.parameters.push_back(std::move(p));
    }

    const QJsonArray objects = r.array("objects");
    if (objects.size() > limits::kMaxObjects)
        r.fail("objects", Tr::tr("has %1 objects; a template holds at most %2")
                              .arg(objects.size())
                              .arg(limits::kMaxObjects));
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QString where = QStringLiteral("objects[%1]").arg(i);
        if (!objects[i].isObject())
            throw ReadError(where + Tr::tr(" is not an object"));
        ObjectReader orr(objects[i].toObject(), where);
        ReportObject o;
        try {
            const ObjectKind kind = orr.enumeration("kind", kKinds, ObjectKind::Text, true);
            readBox(orr, o);
            o.data = readData(orr, kind);
        } catch (const ReadError& e) {
            // The index alone does not tell a user which object to open in the designer.
            const QJsonValue name = objects[i].toObject().value(QStringLiteral("name"));
            if (!name.isString() || name.toString().isEmpty())
                throw;
            throw ReadError(QString::fromUtf8(e.what()) +
                            QStringLiteral(" (object %1)").arg(quoteForMessage(name.toString())));
        }
        o.extra = orr.rest();
        t.objects.push_back(std::move(o));
    }
    t.extra = r.rest();
    return t;
}

QString colorText(const QColor& c) {
    if (!c.isValid())
        return QString();
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QJsonObject writeData(const ObjectData& data) {
    QJsonObject j;
    if (auto d = std::get_if<TextData>(&data)) {
        j["text"] = d->text;
        j["font"] = d->fontFamily;
        j["size"] = d->fontSize;
        j["bold"] = d->bold;
        j["italic"] = d->italic;
        j["underline"] = d->underline;
        j["color"] = colorText(d->color);
        j["align"] = enumName(kHAligns, d->hAlign);
        j["valign"] = enumName(kVAligns, d->vAlign);
        j["wrap"] = d->wordWrap;
        j["shrink"] = d->autoShrink;
        j["borderWidth"] = d->borderWidth;
        j["borderColor"] = colorText(d->borderColor);
        j["background"] = colorText(d->background);
    } else if (auto d = std::get_if<BarcodeData>(&data)) {
        j["symbology"] = enumName(kSymbologies, d->symbology);
        j["data"] = d->data;
        j["showText"] = d->showText;
        j["font"] = d->fontFamily;
        j["size"] = d->fontSize;
        j["color"] = colorText(d->color);
        j["background"] = colorText(d->background);
    } else if (auto d = std::get_if<LineData>(&data)) {
        j["strokeWidth"] = d->strokeWidth;
        j["color"] = colorText(d->color);
    } else if (auto d = std::get_if<RectangleData>(&data)) {
        j["strokeWidth"] = d->strokeWidth;
        j["color"] = colorText(d->color);
        j["fill"] = colorText(d->fill);
        j["cornerRadius"] = d->cornerRadius;
    } else if (auto d = std::get_if<EllipseData>(&data)) {
        j["strokeWidth"] = d->strokeWidth;
        j["color"] = colorText(d->color);
        j["fill"] = colorText(d->fill);
    } else if (auto d = std::get_if<ImageData>(&data)) {
        j["format"] = enumName(kImageFormats, d->format);
        j["data"] = QString::fromLatin1(d->data.toBase64());
        j["keepAspect"] = d->keepAspect;
    }
    return j;
}

} // namespace

bool read(const QString& text, Template& out, QString* error) {
    QStringView body(text);
    if (body.startsWith(QChar(0xFEFF)))
        body = body.mid(1);
    if (!body.isValidUtf16()) {
        // Converting would turn the broken character into "?" without a word.
        if (error)
            *error = Tr::tr("the text holds an unpaired surrogate (not valid UTF-16)");
        return false;
    }
    return readUtf8(body.toUtf8(), out, error);
}

bool readUtf8(const QByteArray& utf8, Template& out, QString* error) {
    QByteArrayView body(utf8);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    try {
        if (!body.isValidUtf8()) {
            // The JSON reader would put U+FFFD in place of the bad bytes; a label would then
            // print a character nobody wrote.
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
            const QString decoded = decode(body);
            throw ReadError(Tr::tr("the text is not valid UTF-8 (at character %1)")
                                .arg(decoded.indexOf(QChar(0)) + 1));
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(body.toByteArray(), &pe);
        if (pe.error != QJsonParseError::NoError)
            throw ReadError(
                Tr::tr("not JSON: %1 at offset %2").arg(pe.errorString()).arg(pe.offset));
        if (!doc.isObject())
            throw ReadError(Tr::tr("the document is not a JSON object"));
        // What Qt's reader passes silently: a key given twice (the last would win, and what
        // the reader then finds wrong would mislead), a raw control character or a lone
        // surrogate inside a string. The reader's own reasons name a member better than
        // RapidJSON's byte offsets, so they go first where they find something.
        bool notJson = false;
        const QString strict = json::strictProblem(body, &notJson);
        if (!strict.isEmpty() && !notJson)
            throw ReadError(strict);
        Template t = readDocument(doc.object());
        if (!strict.isEmpty())
            throw ReadError(strict);
        out = std::move(t);
        return true;
    } catch (const ReadError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

QByteArray writeUtf8(const Template& t, Style style) {
    QJsonObject label = merged(t.label.extra, {{"width", t.label.width},
                                               {"height", t.label.height},
                                               {"marginLeft", t.label.margins.left},
                                               {"marginTop", t.label.margins.top},
                                               {"marginRight", t.label.margins.right},
                                               {"marginBottom", t.label.margins.bottom},
                                               {"background", colorText(t.label.background)}});
    QJsonArray params;
    for (const auto& p : t.parameters) {
        QJsonObject j{{"name", p.name},
                      {"type", enumName(kParamTypes, p.type)},
                      {"format", p.format},
                      {"sample", p.sample}};
        // Written only when bound, so the texts of other templates stay byte-identical.
        if (p.counter)
            j["counter"] = writeCounter(*p.counter);
        params.append(merged(p.extra, j));
    }
    QJsonArray objects;
    for (const auto& o : t.objects) {
        QJsonObject j = writeData(o.data);
        j["kind"] = Template::kindName(o.kind());
        j["name"] = o.name;
        j["x"] = o.x;
        j["y"] = o.y;
        j["width"] = o.width;
        j["height"] = o.height;
        j["rotation"] = o.rotation;
        // Written only when not the default, so older texts stay byte-identical.
        if (!o.visible)
            j["visible"] = false;
        if (o.locked)
            j["locked"] = true;
        objects.append(merged(o.extra, j));
    }
    const QJsonObject root = merged(t.extra, {{"format", QLatin1String(kFormatName)},
                                              {"version", kVersion},
                                              {"label", label},
                                              {"parameters", params},
                                              {"objects", objects}});
    return QJsonDocument(root).toJson(style == Style::Compact ? QJsonDocument::Compact
                                                              : QJsonDocument::Indented);
}

QString write(const Template& t, Style style) {
    return QString::fromUtf8(writeUtf8(t, style));
}

} // namespace tessreport::format
