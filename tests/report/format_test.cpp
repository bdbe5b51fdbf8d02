// The template text: round trip, unknown keys, byte-order mark, and the refusals.
#include "core/limits.h"
#include "core/template_format.h"
#include "make_object.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace tessreport;

namespace {

// One object of every kind with every member away from its default.
Template fullTemplate() {
    Template t;
    t.label.width = 101.5;
    t.label.height = 69.25;
    t.label.margins = {1, 2, 3, 4};
    t.label.background = QColor(QStringLiteral("#fffff0"));
    t.parameters = {
        {QStringLiteral("净重"),
         ParameterType::Float,
         QStringLiteral("#,##0.00"),
         QStringLiteral("23.525"),
         {}},
        {QStringLiteral("日期"),
         ParameterType::DateTime,
         QStringLiteral("yyyy-MM-dd"),
         QStringLiteral("2023-09-04"),
         {}},
        {QStringLiteral("箱号"),
         ParameterType::Text,
         {},
         QStringLiteral("C000001"),
         {},
         ParameterCounter{QStringLiteral("箱号"), QStringLiteral("C"), 6, true, {}, {}}},
        {QStringLiteral("SSCC"),
         ParameterType::Text,
         {},
         {},
         {},
         ParameterCounter{QStringLiteral("出口箱"), {}, 0, false, ParameterSscc{3, {}}, {}}}};
    TextData text;
    // A field and a line break, so both the placeholder and the newline must survive the round
    // trip.
    text.text = QStringLiteral("净重 [#{净重}#] kg\n第二行");
    text.fontFamily = QStringLiteral("Noto Serif CJK SC");
    text.fontSize = 13.5;
    text.bold = text.italic = text.underline = true;
    text.color = QColor(10, 20, 30);
    text.hAlign = HAlign::Right;
    text.vAlign = VAlign::Bottom;
    text.wordWrap = text.autoShrink = true;
    text.borderWidth = 0.4;
    text.borderColor = QColor(200, 0, 0);
    text.background = QColor(0, 0, 255, 128);
    // Positional initialisation, so the meaning of each value follows the order of BarcodeData's
    // members.
    BarcodeData bc{Symbology::DataMatrix,
                   QStringLiteral("[#{日期}#]"),
                   false,
                   QStringLiteral("Noto Sans CJK SC"),
                   7,
                   QColor(1, 2, 3),
                   QColor(250, 250, 250)};
    RectangleData rect{0.5, Qt::red, Qt::yellow, 2};
    ImageData img{ImageFormat::Svg, QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"), false};
    // Appends to t through the captured reference; the name arrives as UTF-8 bytes and the data is
    // moved into the object.
    const auto add = [&t](const char* name, double x, double y, double w, double h, int rot,
                          ObjectData data) {
        t.objects.push_back(makeObject(QString::fromUtf8(name), x, y, w, h, rot, std::move(data)));
    };
    // Rotations 90, 180, 270 and 0 all appear across the six objects, so each must read back.
    add("文字", 1, 2, 30, 10, 90, text);
    add("码", 40, 5, 20, 20, 180, bc);
    // A line with zero height, which must read back unchanged for the round trip to compare equal.
    add("线", 0, 30, 100, 0, 0, LineData{0.2, QColor(Qt::blue)});
    add("框", 1, 1, 98, 67, 0, rect);
    // The fill is a default-constructed, invalid QColor, which must also come back equal.
    add("圆", 5, 40, 10, 10, 270, EllipseData{1, QColor(Qt::green), QColor()});
    add("图", 70, 40, 20, 20, 0, img);
    return t;
}

} // namespace

// Both output styles must read back to a template equal to the original.
TEST(TemplateFormat, RoundTripKeepsEveryMember) {
    const Template t = fullTemplate();
    for (auto style : {format::Style::Indented, format::Style::Compact}) {
        Template back;
        QString error;
        // A failed read stops the test at once, so the comparisons below never see a half-read
        // template.
        ASSERT_TRUE(format::read(format::write(t, style), back, &error)) << error.toStdString();
        EXPECT_EQ(back, t);
        // Writing the read template in the default style must give the very same text as writing
        // the original.
        EXPECT_EQ(format::write(back), format::write(t));
    }
}

TEST(TemplateFormat, UnknownKeysSurviveAtEveryLevel) {
    // Starts from the written template as JSON and adds a key the reader does not know at each
    // level: document, label, a parameter, its counter, the SSCC block and an object.
    QJsonObject doc = QJsonDocument::fromJson(format::writeUtf8(fullTemplate())).object();
    doc["future"] = QStringLiteral("doc");
    QJsonObject label = doc["label"].toObject();
    label["bleed"] = 2;
    // QJsonObject and QJsonArray are values, so each edited copy must be stored back into its
    // parent or the edit is lost.
    doc["label"] = label;
    QJsonArray params = doc["parameters"].toArray();
    QJsonObject p0 = params[0].toObject();
    p0["unit"] = QStringLiteral("kg");
    params[0] = p0;
    doc["parameters"] = params;
    QJsonObject p3 = params[3].toObject();
    QJsonObject counter = p3["counter"].toObject();
    counter["reset"] = QStringLiteral("yearly");
    QJsonObject sscc = counter["sscc"].toObject();
    sscc["gln"] = QStringLiteral("x");
    counter["sscc"] = sscc;
    p3["counter"] = counter;
    params[3] = p3;
    doc["parameters"] = params;
    QJsonArray objects = doc["objects"].toArray();
    QJsonObject o0 = objects[0].toObject();
    o0["shadow"] = QJsonObject{{"dx", 1}};
    objects[0] = o0;
    doc["objects"] = objects;

    Template t;
    // The edited document goes through the byte reader and is then written again, so each kept key
    // must be back at its own level.
    ASSERT_TRUE(format::readUtf8(QJsonDocument(doc).toJson(), t));
    const QJsonObject again = QJsonDocument::fromJson(format::writeUtf8(t)).object();
    EXPECT_EQ(again["future"].toString(), "doc");
    EXPECT_EQ(again["label"].toObject()["bleed"].toInt(), 2);
    EXPECT_EQ(again["parameters"].toArray()[0].toObject()["unit"].toString(), "kg");
    const QJsonObject counterAgain =
        again["parameters"].toArray()[3].toObject()["counter"].toObject();
    EXPECT_EQ(counterAgain["reset"].toString(), "yearly");
    EXPECT_EQ(counterAgain["sscc"].toObject()["gln"].toString(), "x");
    // A known member beside an unknown one still reads and writes as before.
    EXPECT_EQ(counterAgain["sscc"].toObject()["extension"].toInt(), 3);
    EXPECT_EQ(again["objects"].toArray()[0].toObject()["shadow"].toObject()["dx"].toInt(), 1);
}

TEST(TemplateFormat, AcceptsByteOrderMark) {
    const QByteArray utf8 = format::writeUtf8(fullTemplate());
    Template a, b;
    // The UTF-8 byte-order mark as bytes for readUtf8 and as U+FEFF for the QString reader; both
    // must read the same template as without it.
    EXPECT_TRUE(format::readUtf8("\xEF\xBB\xBF" + utf8, a));
    EXPECT_TRUE(format::read(QChar(0xFEFF) + QString::fromUtf8(utf8), b));
    EXPECT_EQ(a, fullTemplate());
    EXPECT_EQ(b, fullTemplate());
}

// One malformed document; reason is matched as a substring of the error.
struct BadDocument {
    const char* name;
    const char* json;
    const char* reason; // part of the error text
};

class TemplateFormatRefuses : public ::testing::TestWithParam<BadDocument> {};

TEST_P(TemplateFormatRefuses, WithReason) {
    const BadDocument& bad = GetParam();
    Template t = fullTemplate();
    QString error;
    EXPECT_FALSE(format::readUtf8(QByteArray(bad.json), t, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(bad.reason))) << error.toStdString();
    EXPECT_EQ(t, fullTemplate()) << "a refused read must not touch the target";
}

// DOC joins string literals into one document, and rest, when given, starts with a comma:
// OBJ("{\"kind\":\"text\"}") yields
// {"format":"tessreport","version":1,"label":{"width":100,"height":70},"objects":[{"kind":"text"}]}.
#define DOC(label, rest) "{\"format\":\"tessreport\",\"version\":1,\"label\":" label rest "}"
// A valid 100 × 70 label, so rows built on it fail only on what they add.
#define LABEL "{\"width\":100,\"height\":70}"
#define OBJ(body) DOC(LABEL, ",\"objects\":[" body "]")

// Errors name the failing member by its JSON path, as in parameters[0].counter.width or
// objects[0].shadow, and counter errors add the owning parameter's name. Rows cover syntax and
// root shape, format and version including one newer than the reader, missing, mistyped and
// out-of-range members, counter and SSCC rules, colours and base64, malformed UTF-8 and lone
// surrogates even in unknown keys, raw control bytes, and keys repeated at any depth, inside
// arrays too.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateFormatRefuses,
    ::testing::Values(
        BadDocument{"NotJson", "{\"format\": ", "not JSON"}, BadDocument{"Empty", "", "not JSON"},
        BadDocument{"ArrayRoot", "[1,2]", "not a JSON object"},
        BadDocument{"NoFormat", "{\"version\":1,\"label\":" LABEL "}", "format is missing"},
        BadDocument{"OtherFormat", "{\"format\":\"glabels\",\"version\":1,\"label\":" LABEL "}",
                    "format is not"},
        BadDocument{"VersionZero", "{\"format\":\"tessreport\",\"version\":0,\"label\":" LABEL "}",
                    "version"},
        BadDocument{"VersionText",
                    "{\"format\":\"tessreport\",\"version\":\"1\",\"label\":" LABEL "}",
                    "version is not a number"},
        BadDocument{"NoLabel", "{\"format\":\"tessreport\",\"version\":1}", "label is missing"},
        BadDocument{"NegativeWidth", DOC("{\"width\":-5,\"height\":70}", ""), "label.width"},
        BadDocument{"NoHeight", DOC("{\"width\":50}", ""), "label.height is missing"},
        BadDocument{"ZeroHeight", DOC("{\"width\":50,\"height\":0}", ""), "label.height"},
        BadDocument{"HeightText", DOC("{\"width\":50,\"height\":\"70\"}", ""),
                    "label.height is not a number"},
        BadDocument{"NegativeMargin", DOC("{\"width\":50,\"height\":70,\"marginTop\":-1}", ""),
                    "label.marginTop"},
        BadDocument{"BadBackground",
                    DOC("{\"width\":50,\"height\":70,\"background\":\"teal-ish\"}", ""),
                    "label.background is not a colour"},
        BadDocument{"ParametersNotArray", DOC(LABEL, ",\"parameters\":{}"),
                    "parameters is not an array"},
        BadDocument{"ParameterNotObject", DOC(LABEL, ",\"parameters\":[3]"),
                    "parameters[0] is not an object"},
        BadDocument{"ParameterNoName", DOC(LABEL, ",\"parameters\":[{\"type\":\"text\"}]"),
                    "parameters[0].name is missing"},
        BadDocument{"ParameterUnknownType",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"a\",\"type\":\"money\"}]"),
                    "parameters[0].type has an unknown value"},
        BadDocument{"ParameterRepeated",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"a\"},{\"name\":\"a\"}]"),
                    "parameters[1].name repeats"},
        // A counter definition that cannot be kept or printed exactly names its parameter.
        BadDocument{"CounterNotObject",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":\"箱号\"}]"),
                    "parameters[0].counter is not an object (parameter \"箱号\")"},
        BadDocument{"CounterNoName",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":{}}]"),
                    "parameters[0].counter.name is missing (parameter \"箱号\")"},
        BadDocument{"CounterNameBlankAtEnd",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":{\"name\":"
                               "\"箱号 \"}}]"),
                    "parameters[0].counter the counter's name must be 1 to 100 characters"},
        BadDocument{"CounterTooWide",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":{\"name\":"
                               "\"c\",\"width\":19}}]"),
                    "width 19 is not between 0 and 18 (parameter \"箱号\")"},
        BadDocument{"CounterWidthFraction",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":{\"name\":"
                               "\"c\",\"width\":2.5}}]"),
                    "parameters[0].counter.width is not a whole number"},
        BadDocument{"CounterPerBatchText",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"箱号\",\"counter\":{\"name\":"
                               "\"c\",\"per_batch\":1}}]"),
                    "parameters[0].counter.per_batch is not true or false"},
        BadDocument{"SsccNoExtension",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"S\",\"counter\":{\"name\":"
                               "\"c\",\"sscc\":{}}}]"),
                    "parameters[0].counter.sscc.extension is missing (parameter \"S\")"},
        BadDocument{"SsccExtensionTen",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"S\",\"counter\":{\"name\":"
                               "\"c\",\"sscc\":{\"extension\":10}}}]"),
                    "extension 10 is not a digit 0-9"},
        BadDocument{"SsccWithPrefix",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"S\",\"counter\":{\"name\":"
                               "\"c\",\"prefix\":\"C\",\"sscc\":{\"extension\":1}}}]"),
                    "an SSCC counter takes no prefix or width"},
        BadDocument{"SsccPerBatch",
                    DOC(LABEL, ",\"parameters\":[{\"name\":\"S\",\"counter\":{\"name\":"
                               "\"c\",\"per_batch\":true,\"sscc\":{\"extension\":1}}}]"),
                    "an SSCC counter cannot count per batch item"},
        BadDocument{"ObjectsNotArray", DOC(LABEL, ",\"objects\":\"none\""),
                    "objects is not an array"},
        BadDocument{"ObjectNoKind", OBJ("{\"name\":\"x\"}"), "objects[0].kind is missing"},
        BadDocument{"ObjectUnknownKind", OBJ("{\"kind\":\"chart\"}"),
                    "objects[0].kind has an unknown value \"chart\""},
        BadDocument{"NegativeObjectWidth", OBJ("{\"kind\":\"line\",\"width\":-1}"),
                    "objects[0].width"},
        BadDocument{"OddRotation", OBJ("{\"kind\":\"text\",\"rotation\":45}"),
                    "objects[0].rotation must be"},
        BadDocument{"FractionalRotation", OBJ("{\"kind\":\"text\",\"rotation\":90.5}"),
                    "objects[0].rotation is not a whole number"},
        BadDocument{"TextNotString", OBJ("{\"kind\":\"text\",\"text\":12}"),
                    "objects[0].text is not a string"},
        BadDocument{"FontSizeZero", OBJ("{\"kind\":\"text\",\"size\":0}"), "objects[0].size"},
        BadDocument{"BoldNotBool", OBJ("{\"kind\":\"text\",\"bold\":\"yes\"}"),
                    "objects[0].bold is not true or false"},
        BadDocument{"UnknownAlign", OBJ("{\"kind\":\"text\",\"align\":\"justify\"}"),
                    "objects[0].align has an unknown value"},
        BadDocument{"BadColour", OBJ("{\"kind\":\"rectangle\",\"fill\":\"#12\"}"),
                    "objects[0].fill is not a colour"},
        BadDocument{"BarcodeNoSymbology", OBJ("{\"kind\":\"barcode\",\"data\":\"1\"}"),
                    "objects[0].symbology is missing"},
        BadDocument{"UnknownSymbology", OBJ("{\"kind\":\"barcode\",\"symbology\":\"pdf417\"}"),
                    "objects[0].symbology has an unknown value"},
        BadDocument{"ImageNotBase64",
                    OBJ("{\"kind\":\"image\",\"format\":\"png\",\"data\":\"@@not base64@@\"}"),
                    "objects[0].data is not base64"},
        BadDocument{"NegativeStroke", OBJ("{\"kind\":\"ellipse\",\"strokeWidth\":-0.1}"),
                    "objects[0].strokeWidth"},
        // The JSON reader would put U+FFFD in place of each of these.
        BadDocument{"InvalidUtf8Byte", OBJ("{\"kind\":\"text\",\"text\":\"a\xff\"}"),
                    "not valid UTF-8 (at character"},
        BadDocument{"TruncatedUtf8", OBJ("{\"kind\":\"text\",\"text\":\"\xe7\x94\"}"),
                    "not valid UTF-8"},
        BadDocument{"OverlongUtf8", OBJ("{\"kind\":\"text\",\"text\":\"\xc0\xaf\"}"),
                    "not valid UTF-8"},
        BadDocument{"EncodedSurrogate", OBJ("{\"kind\":\"text\",\"text\":\"\xed\xa0\x80\"}"),
                    "not valid UTF-8"},
        BadDocument{"UnpairedSurrogateEscape",
                    OBJ("{\"kind\":\"barcode\",\"symbology\":\"qrcode\",\"data\":\"\\ud800\"}"),
                    "objects[0].data holds an unpaired surrogate"},
        // Qt's reader lets the last of two keys win without a word, at any level.
        BadDocument{"KeyTwiceAtTheTop", DOC(LABEL, ",\"version\":1"),
                    "the key \"version\" is given twice in document"},
        BadDocument{"KeyTwiceInTheLabel", DOC("{\"width\":100,\"height\":70,\"width\":50}", ""),
                    "the key \"width\" is given twice in label"},
        BadDocument{"KeyTwiceInAnObject",
                    OBJ("{\"kind\":\"barcode\",\"symbology\":\"code128\",\"symbology\":"
                        "\"code39\"}"),
                    "the key \"symbology\" is given twice in objects[0]"},
        BadDocument{"KeyTwiceInAKeptUnknownMember",
                    OBJ("{\"kind\":\"text\",\"shadow\":{\"dx\":1,\"dx\":2}}"),
                    "the key \"dx\" is given twice in objects[0].shadow"},
        BadDocument{"KeyTwiceInsideArrays", DOC(LABEL, ",\"future\":[1,[{},{\"a\":1,\"a\":1}]]"),
                    "the key \"a\" is given twice in future[1][1]"},
        BadDocument{"RawControlCharacter",
                    OBJ("{\"kind\":\"text\",\"text\":\"a\x01"
                        "b\"}"),
                    "a control character (byte 0x01) inside a string"},
        BadDocument{"LoneLowSurrogateInAnUnknownKey",
                    OBJ("{\"kind\":\"text\",\"note\":\"\\udc00\"}"),
                    "objects[0].note holds a lone surrogate (\\udc00)"},
        BadDocument{"NewerVersion",
                    "{\"format\":\"tessreport\",\"version\":999,\"label\":" LABEL "}",
                    "written by a newer version of Tessmark (format version 999"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused value is quoted to a few dozen characters with its length, never echoed whole.
TEST(TemplateFormat, AHugeRefusedValueIsQuotedShort) {
    // A fill key on a rectangle and a symbology key on a barcode, each given 100000 characters, so
    // both a value that is not a colour and an unknown choice are quoted.
    for (const char* key : {"fill", "symbology"}) {
        const QByteArray doc = R"({"format":"tessreport","version":1,)"
                               R"("label":{"width":100,"height":70},)"
                               R"("objects":[{"kind":")" +
                               QByteArray(key == QByteArrayView("fill") ? "rectangle" : "barcode") +
                               R"(",")" + key + R"(":")" + QByteArray(100000, 'x') + R"("}]})";
        Template t;
        QString error;
        EXPECT_FALSE(format::readUtf8(doc, t, &error));
        // The error gives the length in parentheses and stays under 200 characters.
        EXPECT_TRUE(error.contains("(100000 characters)")) << key;
        EXPECT_LT(error.size(), 200) << key;
    }
}

TEST(TemplateFormat, EveryVersionUpToOursReads) {
    // Each version number from 1 up to the current one must still read the current output into an
    // equal template.
    for (int version = 1; version <= format::kVersion; ++version) {
        QJsonObject doc = QJsonDocument::fromJson(format::writeUtf8(fullTemplate())).object();
        doc["version"] = version;
        Template t;
        QString error;
        EXPECT_TRUE(format::readUtf8(QJsonDocument(doc).toJson(), t, &error))
            << version << ": " << error.toStdString();
        EXPECT_EQ(t, fullTemplate());
    }
}

// Every colour form Qt reads is kept at 8 bits a channel, as it is written back: a 12-bit
// "#rrrgggbbb" read back as another colour (found by the fuzzer).
TEST(TemplateFormat, ColoursReadBackTheSame) {
    // The 12-bit nine-digit form, a colour name, and the #rgb, #argb and #rrggbb forms are each
    // read, written and read again.
    for (const char* colour : {"#802ff0000", "red", "#f00", "#80ff0000", "#123456"}) {
        const QByteArray doc = R"({"format":"tessreport","version":1,)"
                               R"("label":{"width":100,"height":70},)"
                               R"("objects":[{"kind":"rectangle","fill":")" +
                               QByteArray(colour) + R"("}]})";
        Template t, again;
        QString error;
        ASSERT_TRUE(format::readUtf8(doc, t, &error)) << colour << ": " << error.toStdString();
        ASSERT_TRUE(format::readUtf8(format::writeUtf8(t), again));
        // The second read must equal the first, so whatever the first read made of the colour
        // survives writing.
        EXPECT_EQ(again, t) << colour;
    }
}

TEST(TemplateFormat, AnUnpairedSurrogateInTheTextGivenIsRefused) {
    // A lone low surrogate U+DC00 replaces the second text line; it goes through the QString
    // reader, since well-formed UTF-8 bytes cannot carry one.
    const QString text = QString::fromUtf8(format::writeUtf8(fullTemplate()))
                             .replace(QStringLiteral("第二行"), QString(QChar(0xDC00)));
    Template t;
    QString error;
    EXPECT_FALSE(format::read(text, t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("unpaired surrogate"))) << error.toStdString();
}

// The document is built as a QJsonObject when the table is made and serialised when the test runs.
struct LimitCase {
    const char* name;
    QJsonObject doc;
    const char* reason;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class TemplateFormatLimits : public ::testing::TestWithParam<LimitCase> {};

// Beyond what a label holds: refused at once, with the count and the limit.
TEST_P(TemplateFormatLimits, RefuseWithTheCountAndTheLimit) {
    Template t;
    QString error;
    // Serialised by QJsonDocument::toJson, so the document is well-formed and only its sizes can
    // fail it.
    EXPECT_FALSE(format::readUtf8(QJsonDocument(GetParam().doc).toJson(), t, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reason))) << error.toStdString();
}

namespace {

// A minimal valid document with one extra array-valued key.
QJsonObject docWith(const char* key, QJsonArray items) {
    return {{"format", "tessreport"},
            {"version", 1},
            {"label", QJsonObject{{"width", 100}, {"height", 70}}},
            {key, items}};
}

// item receives the index, so generated entries can differ from one another.
QJsonArray repeated(qsizetype n, const std::function<QJsonObject(qsizetype)>& item) {
    QJsonArray a;
    for (qsizetype i = 0; i < n; ++i)
        a.append(item(i));
    return a;
}

} // namespace

// Each row goes one past a limit: kMaxObjects + 1 gives the 2001 objects and kMaxParameters + 1
// the 1001 parameters. The megabyte text has 1 << 20 = 1048576 characters; the seven-character
// "[#{a}#]" repeated 100000 times gives 700000, refused by length though no parameter "a" is
// declared; 8000 digits exceed the 7089 allowed for barcode data.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateFormatLimits,
    ::testing::Values(
        LimitCase{
            "ManyObjects",
            docWith("objects", repeated(limits::kMaxObjects + 1,
                                        [](qsizetype) {
                                            // Every object is the same small text, so only the
                                            // count is over the limit.
                                            return QJsonObject{{"kind", "text"}, {"text", "x"}};
                                        })),
            "objects has 2001 objects; a template holds at most 2000"},
        LimitCase{
            "ManyParameters",
            docWith("parameters", repeated(limits::kMaxParameters + 1,
                                           [](qsizetype i) {
                                               // Distinct names, since a repeated name is a refusal
                                               // of its own ("parameters[1].name repeats").
                                               return QJsonObject{{"name", QString::number(i)}};
                                           })),
            "parameters has 1001 parameters"},
        LimitCase{
            "MegabyteText",
            docWith("objects", {QJsonObject{{"kind", "text"}, {"text", QString(1 << 20, u'x')}}}),
            "objects[0].text has 1048576 characters; a text holds at most 10000"},
        LimitCase{"HundredThousandFields",
                  docWith("objects",
                          {QJsonObject{{"kind", "text"},
                                       {"text", QStringLiteral("[#{a}#]").repeated(100'000)}}}),
                  "objects[0].text has 700000 characters"},
        LimitCase{"LongBarcodeData",
                  docWith("objects", {QJsonObject{{"kind", "barcode"},
                                                  {"symbology", "qrcode"},
                                                  {"data", QString(8000, u'1')}}}),
                  "objects[0].data has 8000 characters; a barcode holds at most 7089"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackLabel, IsOurFormatWithByteOrderMarkAndTheNineParameters) {
    const QByteArray bytes = test_support::packLabelBytes();
    // The packaged label's bytes must begin with the UTF-8 byte-order mark.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    Template t;
    QString error;
    ASSERT_TRUE(format::readUtf8(bytes, t, &error)) << error.toStdString();
    // Width and height within 10 mm of 100 × 70.
    EXPECT_NEAR(t.label.width, 100, 10);
    EXPECT_NEAR(t.label.height, 70, 10);
    // A null format skips that check; any given format, the empty one included, must match
    // exactly.
    struct Expected {
        const char* name;
        ParameterType type;
        const char* format;
    };
    const Expected expected[] = {{"批号主体", ParameterType::Text, ""},
                                 {"批号扩展码", ParameterType::Text, ""},
                                 {"完整批号", ParameterType::Text, ""},
                                 {"捻向", ParameterType::Text, ""},
                                 {"箱号", ParameterType::Text, ""},
                                 {"筒数", ParameterType::Integer, nullptr},
                                 {"净重", ParameterType::Float, "#,##0.00"},
                                 {"毛重", ParameterType::Float, "#,##0.00"},
                                 {"生产日期", ParameterType::DateTime, "yyyy-MM-dd"}};
    // Exactly nine parameters, and the loop below finds each expected name among them.
    EXPECT_EQ(t.parameters.size(), std::size(expected));
    for (const auto& e : expected) {
        const Parameter* p = t.parameter(QString::fromUtf8(e.name));
        ASSERT_TRUE(p) << e.name;
        EXPECT_EQ(p->type, e.type) << e.name;
        if (e.format) {
            EXPECT_EQ(p->format, QString::fromUtf8(e.format)) << e.name;
        }
        // Every parameter carries a sample value.
        EXPECT_FALSE(p->sample.isEmpty()) << e.name;
    }
    // Every field names a parameter, and the carton number is also a Code 128 barcode.
    bool cartonBarcode = false;
    // Text objects and barcodes are searched for fields; every other kind leaves the source empty.
    for (const auto& o : t.objects) {
        QString source;
        if (auto tx = o.as<TextData>())
            source = tx->text;
        if (auto b = o.as<BarcodeData>()) {
            source = b->data;
            // Set when any Code 128 barcode's data is exactly the 箱号 field and nothing else.
            cartonBarcode = cartonBarcode || (b->symbology == Symbology::Code128 &&
                                              b->data == QStringLiteral("[#{箱号}#]"));
        }
        // Each field named in a source must be a declared parameter of the template.
        for (const auto& f : fieldNames(source))
            EXPECT_TRUE(t.parameter(f)) << f.toStdString();
    }
    EXPECT_TRUE(cartonBarcode);
}
