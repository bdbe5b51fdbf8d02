// What cannot be printed exactly is refused, naming the object and the reason: the same data
// is a template error when literal and a value error when it comes with the values; a draft
// (what the designer shows) lists every problem and never throws.
#include "core/layout.h"
#include "core/raster.h"
#include "core/render.h"
#include "core/template_format.h"
#include "make_object.h"
#include "support.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace tessreport;

namespace {

Template oneObject(ReportObject o, std::vector<Parameter> params = {}) {
    Template t;
    t.label.width = 100;
    t.label.height = 70;
    t.parameters = std::move(params);
    t.objects = {std::move(o)};
    return t;
}

Parameter textParameter(const QString& name) {
    return {name, ParameterType::Text, {}, {}, {}};
}

ReportObject barcode(Symbology s, const QString& data, double w = 60, double h = 25) {
    BarcodeData b;
    b.symbology = s;
    b.data = data;
    return makeObject(QStringLiteral("箱号条码"), 5, 5, w, h, 0, b);
}

// The error page() throws, as the caller sees it.
template <class E> std::optional<E> thrown(const Layout& layout, const Values& values) {
    try {
        layout.page(values);
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

struct DataCase {
    const char* name;
    Symbology symbology;
    QString data;
};

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << c.name;
}

class BadBarcodeData : public ::testing::TestWithParam<DataCase> {};

} // namespace

TEST_P(BadBarcodeData, LiteralIsATemplateErrorAndAValueADataError) {
    const DataCase& c = GetParam();
    {
        const Layout layout(oneObject(barcode(c.symbology, c.data)));
        ASSERT_EQ(layout.templateProblems().size(), 1u);
        const auto e = thrown<TemplateError>(layout, {});
        ASSERT_TRUE(e) << "a literal the symbology cannot hold is the template's fault";
        EXPECT_EQ(e->problem.object, 0);
        EXPECT_FALSE(e->problem.fromValues);
        EXPECT_TRUE(
            QString::fromUtf8(e->what()).startsWith(QStringLiteral("barcode \"箱号条码\": ")))
            << e->what();
        Page draft;
        ASSERT_NO_THROW(draft = layout.draft({}));
        ASSERT_EQ(draft.problems.size(), 1u);
        EXPECT_EQ(draft.problems[0], e->problem);
    }
    {
        const Layout layout(oneObject(barcode(c.symbology, QStringLiteral("[#{箱号}#]")),
                                      {textParameter(QStringLiteral("箱号"))}));
        EXPECT_TRUE(layout.templateProblems().empty());
        const auto e = thrown<ValueError>(layout, {{QStringLiteral("箱号"), c.data}});
        ASSERT_TRUE(e) << "the same data as a value is a data error";
        EXPECT_TRUE(e->problem.fromValues);
        EXPECT_EQ(e->problem.objectName, QStringLiteral("箱号条码"));
        EXPECT_LT(qstrlen(e->what()), 500u) << "the value is quoted short";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadBarcodeData,
    ::testing::Values(DataCase{"Ean13CheckDigit", Symbology::Ean13, "5901234123458"},
                      DataCase{"Ean13Letters", Symbology::Ean13, "ABC"},
                      DataCase{"Ean13FourteenDigits", Symbology::Ean13, "12345678901234"},
                      DataCase{"Code39Chinese", Symbology::Code39, QStringLiteral("中文")},
                      DataCase{"Code39Asterisk", Symbology::Code39, "*"},
                      DataCase{"Code39TwoHundred", Symbology::Code39, QString(200, u'A')},
                      DataCase{"Code128ThreeHundred", Symbology::Code128, QString(300, u'A')},
                      DataCase{"Code128Chinese", Symbology::Code128, QStringLiteral("箱号中文")},
                      DataCase{"QrFiveThousand", Symbology::QrCode, QString(5000, u'x')},
                      DataCase{"Qr7090Digits", Symbology::QrCode, QString(7090, u'9')},
                      DataCase{"DataMatrixFiveThousand", Symbology::DataMatrix,
                               QString(5000, u'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printability, LiteralCharactersAroundAFieldFailWhateverTheValue) {
    const Layout layout(oneObject(barcode(Symbology::Code128, QStringLiteral("箱[#{箱号}#]")),
                                  {textParameter(QStringLiteral("箱号"))}));
    ASSERT_EQ(layout.templateProblems().size(), 1u);
    EXPECT_TRUE(thrown<TemplateError>(layout, {{QStringLiteral("箱号"), QStringLiteral("42")}}));
}

// A field mark that cannot be filled in is the template's fault, named as what it is: the
// designer lists it once (not also as characters a barcode cannot hold), printing refuses it.
struct MarkCase {
    const char* name;
    bool barcode; // else a text
    QString text;
    const char* reason;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenFieldMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(BrokenFieldMark, IsATemplateProblemNamedAsItIs) {
    const MarkCase& c = GetParam();
    TextData t;
    t.text = c.text;
    const ReportObject o = c.barcode ? barcode(Symbology::Code128, c.text)
                                     : makeObject(QStringLiteral("箱号文本"), 5, 5, 60, 10, 0, t);
    const Layout layout(oneObject(o, {textParameter(QStringLiteral("箱号"))}));
    const Values values{{QStringLiteral("箱号"), QStringLiteral("K-1")}};
    const Page draft = layout.draft(values);
    ASSERT_EQ(draft.problems.size(), 1u);
    EXPECT_EQ(draft.problems[0].kind, ProblemKind::Field);
    EXPECT_FALSE(draft.problems[0].fromValues);
    EXPECT_TRUE(draft.problems[0].reason.contains(QString::fromUtf8(c.reason)))
        << draft.problems[0].reason.toStdString();
    const auto e = thrown<TemplateError>(layout, values);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem, draft.problems[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFieldMark,
    ::testing::Values(
        MarkCase{"BlankInTheName", true, QStringLiteral("[#{箱号 }#]"),
                 "the field \"[#{箱号 }#]\" at character 1 names no parameter of the template "
                 "(the parameter is \"箱号\", without the blanks)"},
        MarkCase{"EmptyName", false, QStringLiteral("a[#{}#]"),
                 "the field \"[#{}#]\" at character 2 names no parameter"},
        MarkCase{"UnknownNameInAText", false, QStringLiteral("箱号：[#{批号}#]"),
                 "the field \"[#{批号}#]\" at character 4 names no parameter"},
        MarkCase{"Nested", true, QStringLiteral("[#{[#{箱号}#]}#]"),
                 "field marks are nested: \"[#{\" at character 4 opens a field inside the one "
                 "opened at character 1"},
        MarkCase{"NestedAfterAGoodField", false, QStringLiteral("[#{箱号}#][#{a[#{箱号}#]}#]"),
                 "at character 13 opens a field inside the one opened at character 9"},
        MarkCase{"Unclosed", true, QStringLiteral("K-[#{箱号"),
                 "the field mark \"[#{\" at character 3 is not closed with \"}#]\""},
        MarkCase{"UnclosedAfterAGoodField", false, QStringLiteral("[#{箱号}#] [#{箱号"),
                 "at character 10 is not closed"},
        // Counted in characters, as a user counts them.
        MarkCase{"AfterACharacterBeyondTheBmp", false, QStringLiteral("𠀀[#{批号}#]"),
                 "at character 2 names no parameter"}),
    [](const auto& info) { return std::string(info.param.name); });

// A label with nothing on it would print blank: refused, also when every object is hidden.
TEST(Printability, ATemplateWithNothingToPrintIsRefused) {
    Template none = oneObject(barcode(Symbology::Code128, QStringLiteral("K-1")));
    none.objects.clear();
    none.extra.insert(QStringLiteral("Objects"), QJsonArray());
    const auto e = thrown<TemplateError>(Layout(none), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::Empty);
    EXPECT_EQ(QString::fromUtf8(e->what()),
              QStringLiteral("label: the template has nothing to print (no objects); its objects "
                             "are under \"Objects\", and the key is \"objects\""));
    EXPECT_NO_THROW(Layout(none).draft({})) << "the designer shows an empty label";

    Template hidden = oneObject(barcode(Symbology::Code128, QStringLiteral("K-1")));
    hidden.objects[0].visible = false;
    const auto h = thrown<TemplateError>(Layout(hidden), {});
    ASSERT_TRUE(h);
    EXPECT_TRUE(QString::fromUtf8(h->what()).contains("every object is hidden")) << h->what();
}

TEST(Printability, ALiteralIsNamedByItsPlaceInTheDataAsWritten) {
    const Layout layout(oneObject(barcode(Symbology::Code128, QStringLiteral("[#{箱号}#]/号")),
                                  {textParameter(QStringLiteral("箱号"))}));
    ASSERT_EQ(layout.templateProblems().size(), 1u);
    EXPECT_TRUE(layout.templateProblems()[0].reason.contains("\"号\" U+53F7 at character 10"))
        << layout.templateProblems()[0].reason.toStdString();
}

TEST(Printability, AValueThatDoesNotParseNamesTheObjectAndTheParameter) {
    TextData d;
    d.text = QStringLiteral("[#{净重}#] kg");
    const Layout layout(oneObject(makeObject(QStringLiteral("净重值"), 5, 5, 40, 10, 0, d),
                                  {{QStringLiteral("净重"), ParameterType::Float, {}, {}, {}}}));
    const auto e = thrown<ValueError>(layout, {{QStringLiteral("净重"), QStringLiteral("12kg")}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::Value);
    EXPECT_TRUE(QString::fromUtf8(e->what()).contains(QStringLiteral("text \"净重值\": 净重: ")))
        << e->what();
}

namespace {

quint32 crc32(QByteArrayView bytes) {
    // PNG's CRC-32 (zlib's), written out so the test needs no zlib.
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return out + body + crc;
}

// A PNG whose header states `width` x `height` (1-bit grey) and whose image data is `rows`
// zero rows: a few kilobytes that unpack to gigabytes when the header is believed.
QByteArray pngWithHeader(quint32 width, quint32 height, int rows) {
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 1; // bit depth
    QByteArray raw(qsizetype(rows) * (1 + (width + 7) / 8), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", {});
}

QByteArray smallPng() {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

struct PictureCase {
    const char* name;
    ImageFormat format;
    QByteArray data;
    const char* reason;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class BadPicture : public ::testing::TestWithParam<PictureCase> {};

QByteArray randomBytes() {
    QByteArray b(4096, '\0');
    QRandomGenerator gen(7);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

} // namespace

TEST_P(BadPicture, IsATemplateErrorNamingTheImage) {
    const PictureCase& c = GetParam();
    const Layout layout(oneObject(
        makeObject(QStringLiteral("商标"), 5, 5, 30, 30, 0, ImageData{c.format, c.data, true})));
    const auto e = thrown<TemplateError>(layout, {});
    ASSERT_TRUE(e) << "a picture that cannot print must not be dropped";
    EXPECT_EQ(e->problem.kind, ProblemKind::Image);
    EXPECT_TRUE(QString::fromUtf8(e->what()).startsWith(QStringLiteral("image \"商标\": ")))
        << e->what();
    EXPECT_TRUE(e->problem.reason.contains(QString::fromUtf8(c.reason))) << e->what();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPicture,
    ::testing::Values(
        PictureCase{"TruncatedHeader", ImageFormat::Png, smallPng().left(30), "not a readable PNG"},
        PictureCase{"TruncatedData", ImageFormat::Png, pngWithHeader(200, 200, 200).chopped(30),
                    "damaged"},
        PictureCase{"RandomBytes", ImageFormat::Png, randomBytes(), "not a readable PNG"},
        PictureCase{"Empty", ImageFormat::Png, QByteArray(), "not a readable PNG"},
        PictureCase{"PngLabelledSvg", ImageFormat::Svg, smallPng(), "not a readable SVG"},
        PictureCase{"SvgLabelledPng", ImageFormat::Png,
                    "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>",
                    "not a readable PNG"},
        PictureCase{"DecompressionBomb", ImageFormat::Png, pngWithHeader(30000, 30000, 64),
                    "30000 × 30000 pixels"},
        PictureCase{"Header2To31", ImageFormat::Png, pngWithHeader(0x80000000u, 1, 1),
                    "not a readable PNG"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printability, TextThatDoesNotFitIsRefusedForPrintingButDrawnInADraft) {
    TextData d;
    d.fontSize = 12;
    d.text = QStringLiteral("K2309A1-000123-EXTRA-LONG-CARTON");
    const Layout literal(oneObject(makeObject(QStringLiteral("箱号"), 5, 5, 20, 8, 0, d)));
    const auto e = thrown<TemplateError>(literal, {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::TextFit);
    EXPECT_TRUE(e->problem.reason.contains(QStringLiteral("box holds 20.00 × 8.00 mm")))
        << e->what();
    const Page draft = literal.draft({});
    ASSERT_EQ(draft.problems.size(), 1u);
    EXPECT_TRUE(std::get_if<PrimText>(&draft.drawings[0]->parts[0]))
        << "the designer sees the text as it falls";

    d.text = QStringLiteral("[#{箱号}#]");
    const Layout field(oneObject(makeObject(QStringLiteral("箱号"), 5, 5, 20, 8, 0, d),
                                 {textParameter(QStringLiteral("箱号"))}));
    EXPECT_NO_THROW(field.page({{QStringLiteral("箱号"), QStringLiteral("K23")}}));
    EXPECT_TRUE(thrown<ValueError>(
        field, {{QStringLiteral("箱号"), QStringLiteral("K2309A1-000123-EXTRA-LONG-CARTON")}}));

    d.autoShrink = true;
    const Layout shrunk(oneObject(makeObject(QStringLiteral("箱号"), 5, 5, 20, 8, 0, d),
                                  {textParameter(QStringLiteral("箱号"))}));
    EXPECT_NO_THROW(shrunk.page(
        {{QStringLiteral("箱号"), QStringLiteral("K2309A1-000123-EXTRA-LONG-CARTON")}}));
    const auto tiny = thrown<ValueError>(shrunk, {{QStringLiteral("箱号"), QString(400, u'W')}});
    ASSERT_TRUE(tiny) << "even auto-shrink has a smallest size";
    EXPECT_TRUE(tiny->problem.reason.contains(QStringLiteral("even at 2 pt")));
}

TEST(Printability, ALongValueIsRefusedQuicklyAndOneAtTheLimitLaysOut) {
    TextData d;
    d.text = QStringLiteral("备注：[#{备注}#]");
    d.wordWrap = true;
    d.autoShrink = true;
    const Layout layout(oneObject(makeObject(QStringLiteral("备注"), 2, 2, 96, 66, 0, d),
                                  {textParameter(QStringLiteral("备注"))}));
    const auto e = thrown<ValueError>(layout, {{QStringLiteral("备注"), QString(100'000, u'字')}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::TooLong);
    EXPECT_TRUE(e->problem.reason.contains(QStringLiteral("100000 characters"))) << e->what();
    EXPECT_LT(qstrlen(e->what()), 300u);

    const QString atLimit = QString(limits::kMaxTextChars - 3, u'字');
    const Page page = layout.draft({{QStringLiteral("备注"), atLimit}});
    for (const Problem& p : page.problems)
        EXPECT_NE(p.kind, ProblemKind::TooLong) << p.message().toStdString();
}

TEST(Printability, ALabelLargerThanTheLargestIsATemplateError) {
    Template t = oneObject(makeObject(QStringLiteral("框"), 1, 1, 10, 10, 0, RectangleData{}));
    t.label.width = 10000;
    t.label.height = 10000;
    const Layout layout(t);
    const auto e = thrown<TemplateError>(layout, {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::LabelSize);
    EXPECT_TRUE(QString::fromUtf8(e->what()).contains(QStringLiteral("10000.00 × 10000.00 mm")))
        << e->what();
    EXPECT_TRUE(QString::fromUtf8(e->what()).contains(QStringLiteral("1000 × 1000 mm")));
}

struct PlaceCase {
    const char* name;
    double x, y, w, h;
    int rotation;
    const char* outside; // the edges named, or nullptr when it lies on the label
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ObjectPlace : public ::testing::TestWithParam<PlaceCase> {};

// Reaching past the label's edge is the template's fault: refused when printing, listed and
// still drawn in a draft (the designer shows what would be cut off).
TEST_P(ObjectPlace, OutsideTheLabelIsATemplateError) {
    const PlaceCase& c = GetParam();
    BarcodeData code;
    code.data = QStringLiteral("K2309");
    const Layout layout(
        oneObject(makeObject(QStringLiteral("箱号条码"), c.x, c.y, c.w, c.h, c.rotation, code)));
    const auto e = thrown<TemplateError>(layout, {});
    if (!c.outside) {
        EXPECT_FALSE(e) << e->what();
        EXPECT_TRUE(layout.templateProblems().empty());
        return;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem.kind, ProblemKind::OutsideLabel);
    EXPECT_EQ(e->problem.object, 0);
    EXPECT_FALSE(e->problem.fromValues);
    const QString what = QString::fromUtf8(e->what());
    EXPECT_TRUE(what.startsWith(QStringLiteral("barcode \"箱号条码\": reaches outside the "
                                               "100.00 × 70.00 mm label")))
        << e->what();
    EXPECT_TRUE(what.contains(QString::fromUtf8(c.outside))) << e->what();
    ASSERT_EQ(layout.templateProblems().size(), 1u);
    const Page draft = layout.draft({});
    ASSERT_EQ(draft.problems.size(), 1u);
    EXPECT_EQ(draft.problems[0], e->problem);
    ASSERT_EQ(draft.drawings.size(), 1u);
    EXPECT_FALSE(draft.drawings[0]->parts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObjectPlace,
    ::testing::Values(PlaceCase{"EdgeToEdge", 0, 0, 100, 70, 0, nullptr},
                      PlaceCase{"RoundingIsNoDesign", 70.1, 40.1, 29.9, 29.9, 0, nullptr},
                      PlaceCase{"RotatedStaysInItsBox", 50, 20, 40, 50, 90, nullptr},
                      PlaceCase{"PastTheLeft", -1.5, 10, 60, 20, 0, "1.50 mm past its left edge"},
                      PlaceCase{"PastTheTop", 10, -0.01, 60, 20, 0, "0.01 mm past its top edge"},
                      PlaceCase{"PastTheRight", 50, 10, 60, 20, 0, "10.00 mm past its right edge"},
                      PlaceCase{"PastTheBottomAndRight", 45, 60, 60, 20, 90,
                                "5.00 mm past its right edge, 10.00 mm past its bottom edge"},
                      PlaceCase{"AllOff", 200, 200, 60, 20, 0, "160.00 mm past its right edge"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printability, AHiddenObjectOutsideTheLabelPrints) {
    ReportObject o = makeObject(QStringLiteral("备用"), 90, 60, 30, 20, 0, RectangleData{});
    o.visible = false;
    Template t = oneObject(makeObject(QStringLiteral("框"), 1, 1, 10, 10, 0, RectangleData{}));
    t.objects.push_back(o);
    const Layout layout(t);
    EXPECT_NO_THROW(layout.page({}));
}

TEST(Printability, TooManyObjectsAreRefusedBeforeAnyIsLaidOut) {
    Template t = oneObject(makeObject(QStringLiteral("框"), 1, 1, 10, 10, 0, RectangleData{}));
    t.objects.resize(limits::kMaxObjects + 1, t.objects.front());
    const Layout layout(t);
    const auto e = thrown<TemplateError>(layout, {});
    ASSERT_TRUE(e);
    EXPECT_TRUE(QString::fromUtf8(e->what()).contains(QStringLiteral("2001 objects"))) << e->what();
    EXPECT_TRUE(layout.draft({}).drawings.empty());
}

TEST(Printability, ARasterTooLargeIsRefusedBeforeAllocatingWithTheSizeAndTheLimit) {
    EXPECT_TRUE(rasterProblem(QSizeF(100, 70), 600).isEmpty());
    EXPECT_TRUE(rasterProblem(QSizeF(300, 300), 600).isEmpty());
    const QString why = rasterProblem(QSizeF(1000, 1000), 300);
    EXPECT_TRUE(why.contains(QStringLiteral("11811 × 11811 pixels"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("256 MB"))) << why.toStdString();
    EXPECT_FALSE(rasterProblem(QSizeF(10, 10), std::nan("")).isEmpty());
    EXPECT_FALSE(rasterProblem(QSizeF(10, 10), 0).isEmpty());

    // A page of 10000 x 10000 mm, as a caller might make one: no segfault, no file.
    Page page;
    page.size = QSizeF(10000, 10000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QString error;
    EXPECT_FALSE(savePng(page, 300, path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("118110 × 118110 pixels"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// Every text of the base template comes back exactly from the PDF's text layer: digits
// in Latin runs and ideographs that share a glyph with a Kangxi radical included.
TEST(Printability, PdfTextLayerGivesBackEveryTextOfThePackLabel) {
    if (!test_support::haveTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    Values v = sampleValues(t);
    v[QStringLiteral("完整批号")] = QStringLiteral("K2309-A1");
    v[QStringLiteral("批号主体")] = QStringLiteral("K2309");
    const Layout layout(t);
    const Page page = layout.page(v);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.pdf"));
    {
        PdfOutput pdf(path);
        QString error;
        ASSERT_TRUE(pdf.addPage(page, &error) && pdf.finish(&error)) << error.toStdString();
    }
    QByteArray out;
    ASSERT_EQ(test_support::run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-raw"), path, QStringLiteral("-")}, &out),
              0);
    const QString text = QString::fromUtf8(out);
    int checked = 0;
    for (const auto& d : page.drawings)
        for (const auto& part : d->parts)
            if (auto prim = std::get_if<PrimText>(&part))
                for (const auto& line : prim->lines) {
                    EXPECT_TRUE(text.contains(line.text)) << line.text.toStdString() << " not in:\n"
                                                          << out.toStdString();
                    ++checked;
                }
    EXPECT_GT(checked, 10);
    for (const char* must : {"K2309-A1", "生产日期", "毛重"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(must))) << must << " in:\n"
                                                            << out.toStdString();
}

// --- characters no font has, and accents typed after their letter ----------------------------

namespace {

struct GlyphCase {
    const char* name;
    QString text;  // the template's
    QString value; // of 箱号
    bool fromValues;
    QStringList fragments; // each in the reason; none: the label prints
};

void PrintTo(const GlyphCase& c, std::ostream* os) {
    *os << c.name;
}

class Glyphs : public ::testing::TestWithParam<GlyphCase> {};

} // namespace

// A character that neither the object's font nor any font Qt falls back on has would print as
// a crossed box and be missing from a PDF's text layer: refused, naming it and the font; the
// template's fault when the template's own text holds it, whatever the values.
TEST_P(Glyphs, ACharacterNoFontHasIsRefusedByName) {
    const GlyphCase& c = GetParam();
    TextData d;
    d.text = c.text;
    d.autoShrink = true;
    const Layout layout(oneObject(makeObject(QStringLiteral("品名"), 5, 5, 90, 20, 0, d),
                                  {textParameter(QStringLiteral("箱号"))}));
    const Values values{{QStringLiteral("箱号"), c.value}};
    if (c.fragments.isEmpty()) {
        EXPECT_NO_THROW(layout.page(values));
        EXPECT_TRUE(layout.draft(values).problems.empty());
        return;
    }
    std::optional<LabelError> e;
    if (c.fromValues)
        e = thrown<ValueError>(layout, values);
    else
        e = thrown<TemplateError>(layout, values);
    ASSERT_TRUE(e) << (c.fromValues ? "a value's fault" : "the template's fault");
    EXPECT_EQ(e->problem.kind, ProblemKind::Character);
    EXPECT_EQ(e->problem.fromValues, c.fromValues);
    const QString message = QString::fromUtf8(e->what());
    EXPECT_TRUE(message.startsWith(QStringLiteral("text \"品名\": "))) << e->what();
    for (const QString& f : c.fragments)
        EXPECT_TRUE(message.contains(f)) << "wanted " << f.toStdString() << " in " << e->what();
    // The designer's draft names the same problem (and outlines the object with it).
    const Page draft = layout.draft(values);
    ASSERT_EQ(draft.problems.size(), 1u);
    EXPECT_EQ(draft.problems[0], e->problem);
    if (!c.fromValues) {
        EXPECT_EQ(layout.templateProblems().size(), 1u);
        EXPECT_TRUE(thrown<TemplateError>(layout, {})) << "whatever the values";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Glyphs,
    ::testing::Values(
        GlyphCase{"CjkExtensionBInTheTemplate",
                  QString::fromUtf8("箱 𠀀𪚥"),
                  {},
                  false,
                  {QStringLiteral("U+20000 \"𠀀\""), QStringLiteral("U+2A6A5 \"𪚥\""),
                   QStringLiteral("neither \"Noto Sans CJK SC\" nor any font Qt falls back on"),
                   QStringLiteral("crossed boxes")}},
        GlyphCase{"TibetanBesideAField",
                  QString::fromUtf8("ཀ [#{箱号}#]"),
                  QStringLiteral("K-1"),
                  false,
                  {QStringLiteral("U+0F40"), QStringLiteral("a crossed box")}},
        GlyphCase{"EmojiInAValue",
                  QStringLiteral("[#{箱号}#]"),
                  QString::fromUtf8("K-1📦"),
                  true,
                  {QStringLiteral("U+1F4E6 \"📦\"")}},
        GlyphCase{"YiInAValueNamedOnce",
                  QStringLiteral("箱号 [#{箱号}#]"),
                  QString::fromUtf8("ꀀ1ꀀ"),
                  true,
                  {QStringLiteral("U+A000 \"ꀀ\" is in no font")}},
        GlyphCase{"KhmerThatNoFontShapesInAValue",
                  QStringLiteral("[#{箱号}#]"),
                  QString::fromUtf8("ខ្មែរ"),
                  true,
                  {QStringLiteral("U+1781 \"ខ\"")}},
        // Drawn apart from its letter (beside or under it), so refused like a missing one.
        GlyphCase{"AnAccentWithNoComposedFormInAValue",
                  QStringLiteral("[#{箱号}#]"),
                  QString::fromUtf8("q\u0307"),
                  true,
                  {QStringLiteral("U+0307 \"\u0307\" after \"q\"")}},
        GlyphCase{"ChineseLatinAndAccentsPrint",
                  QString::fromUtf8("生产日期 Café naïve Ελλάδα Москва [#{箱号}#]"),
                  QString::fromUtf8("K-1 Cafe\u0301 ü ж\u0306"),
                  false,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An accent typed after its letter ("Cafe" + U+0301) sits on that letter, as the precomposed
// character does: the same dots, in a CJK font and in a Latin one, alone and wrapped; and a
// PDF's text layer holds the word.
TEST(Printability, AnAccentTypedAfterItsLetterPrintsAsThePrecomposedCharacter) {
    const QString decomposed = QString::fromUtf8("Cafe\u0301 E\u0301te\u0301 pin\u0303a");
    const QString precomposed = QString::fromUtf8("Café Été piña");
    const auto label = [](const QString& text, const char* family, bool wrap) {
        TextData d;
        d.text = text;
        d.fontFamily = QString::fromLatin1(family);
        d.fontSize = 14;
        d.wordWrap = wrap;
        return oneObject(makeObject(QStringLiteral("品名"), 5, 5, wrap ? 30 : 90, 30, 0, d));
    };
    for (const char* family : {"Noto Sans CJK SC", "DejaVu Sans"})
        for (const bool wrap : {false, true})
            for (const double dpi : {203.0, 300.0}) {
                SCOPED_TRACE(testing::Message() << family << (wrap ? " wrapped " : " ") << dpi);
                const auto dots = [&](const QString& text) {
                    return rasterizeMono(
                               Layout(label(text, family, wrap), LayoutOptions{dpi}).page({}), dpi)
                        .image();
                };
                const QImage want = dots(precomposed);
                EXPECT_EQ(dots(decomposed), want);
                EXPECT_NE(dots(QStringLiteral("Cafe Ete pina")), want) << "the accents show";
            }

    if (!test_support::haveTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.pdf"));
    {
        PdfOutput pdf(path);
        QString error;
        ASSERT_TRUE(
            pdf.addPage(Layout(label(decomposed, "Noto Sans CJK SC", false)).page({}), &error) &&
            pdf.finish(&error))
            << error.toStdString();
    }
    QByteArray out;
    ASSERT_EQ(test_support::run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-raw"), path, QStringLiteral("-")}, &out),
              0);
    EXPECT_TRUE(
        QString::fromUtf8(out).normalized(QString::NormalizationForm_C).contains(precomposed))
        << out.toStdString();
}
