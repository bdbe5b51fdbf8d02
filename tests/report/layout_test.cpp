// Layout and painters: fields, auto-shrink, physical sizes, rotation, PDF/SVG output.
#include "core/layout.h"
#include "core/render.h"
#include "core/template_format.h"
#include "make_object.h"
#include "support.h"

#include <QBuffer>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessreport;
using test_support::darkBox;

namespace {

// A 60 x 40 mm label holding the given objects and parameters, shared by the tests below.
Template labelWith(std::vector<ReportObject> objects, std::vector<Parameter> params = {}) {
    Template t;
    t.label.width = 60;
    t.label.height = 40;
    t.parameters = std::move(params);
    t.objects = std::move(objects);
    return t;
}

// Text objects are always named "t" and use a CJK font, so Chinese and Latin text render with the
// same metrics.
ReportObject textObject(const QString& text, double size, QRectF box, int rotation = 0) {
    TextData d;
    d.text = text;
    d.fontSize = size;
    d.fontFamily = QStringLiteral("Noto Sans CJK SC");
    return makeObject(QStringLiteral("t"), box.x(), box.y(), box.width(), box.height(), rotation,
                      d);
}

} // namespace

TEST(Layout, MissingFieldsRenderEmptyAndAreReported) {
    const Parameter a{QStringLiteral("a"), ParameterType::Text, {}, {}, {}};
    const Parameter b{QStringLiteral("b"), ParameterType::Text, {}, {}, {}};
    const Layout layout(
        labelWith({textObject(QStringLiteral("<[#{a}#]|[#{b}#]>"), 10, {2, 2, 50, 10})}, {a, b}));
    Page page = layout.page({});
    // With no values, every field the text uses is reported as missing, in order of appearance.
    EXPECT_EQ(page.missingFields, QStringList({"a", "b"}));
    page = layout.page({{QStringLiteral("a"), QString()}});
    EXPECT_EQ(page.missingFields, QStringList({"a", "b"})) << "an empty value is no value";
    page = layout.page({{QStringLiteral("a"), QStringLiteral("x")}});
    EXPECT_EQ(page.missingFields, QStringList({"b"}));
    const auto* text = std::get_if<PrimText>(&page.drawings[0]->parts[0]);
    ASSERT_TRUE(text);
    // Missing fields render as nothing, and the literal text around them is kept: "<x|>".
    EXPECT_EQ(text->lines[0].text, QStringLiteral("<x|>"));
}

// A field of no parameter can never be filled: the template's fault, not a value left out.
TEST(Layout, AFieldOfNoParameterIsATemplateProblem) {
    const Parameter a{QStringLiteral("a"), ParameterType::Text, {}, {}, {}};
    const Layout layout(
        labelWith({textObject(QStringLiteral("<[#{a}#]|[#{nope}#]>"), 10, {2, 2, 50, 10})}, {a}));
    // The unknown field is found when the Layout is built, before any values exist.
    ASSERT_EQ(layout.templateProblems().size(), 1u);
    EXPECT_EQ(layout.templateProblems()[0].kind, ProblemKind::Field);
    // page() refuses to render a template that has problems. draft() renders anyway and returns
    // those same problems.
    EXPECT_THROW(layout.page({{QStringLiteral("a"), QStringLiteral("x")}}), TemplateError);
    EXPECT_EQ(layout.draft({}).problems, layout.templateProblems());
}

TEST(Layout, ValueThatDoesNotParseIsAnError) {
    const Parameter w{QStringLiteral("净重"), ParameterType::Float, QStringLiteral("0.00"), {}, {}};
    const Layout layout(
        labelWith({textObject(QStringLiteral("[#{净重}#]"), 10, {2, 2, 50, 10})}, {w}));
    // The Float parameter has the format "0.00". "12kg" does not parse as a number and is refused,
    // while "12" is accepted.
    EXPECT_THROW(layout.page({{QStringLiteral("净重"), QStringLiteral("12kg")}}), ValueError);
    EXPECT_NO_THROW(layout.page({{QStringLiteral("净重"), QStringLiteral("12")}}));
}

// A text laid out once is taken again for the next label with the same text, refusal and all.
TEST(Layout, ARepeatedValueGivesTheSameLabelAndTheSameRefusal) {
    const Parameter v{QStringLiteral("v"), ParameterType::Text, {}, {}, {}};
    BarcodeData b;
    b.data = QStringLiteral("[#{v}#]");
    const Layout layout(labelWith({textObject(QStringLiteral("[#{v}#]"), 10, {2, 2, 50, 8}),
                                   makeObject(QStringLiteral("c"), 2, 12, 56, 20, 0, b)},
                                  {v}));
    // The second round runs against results stored by the first, which must give the same page,
    // the same ValueError and the same draft problem.
    for (int round = 0; round < 2; ++round) {
        // The text object accepts "批号", but barcode "c" does not. So page() throws, and draft()
        // reports exactly one problem, on "c".
        EXPECT_THROW(layout.page({{QStringLiteral("v"), QStringLiteral("批号")}}), ValueError)
            << round;
        const Page draft = layout.draft({{QStringLiteral("v"), QStringLiteral("批号")}});
        ASSERT_EQ(draft.problems.size(), 1u) << round;
        EXPECT_EQ(draft.problems[0].objectName, QStringLiteral("c"));
        // Values that differ from the refused one and from each other must each lay out with their
        // own text.
        for (const char* value : {"K-1", "K-2"}) {
            const Page page = layout.page({{QStringLiteral("v"), QString::fromLatin1(value)}});
            const auto& text = std::get<PrimText>(page.drawings[0]->parts[0]);
            EXPECT_EQ(text.lines[0].text, QString::fromLatin1(value)) << round;
        }
    }
}

struct ShrinkCase {
    const char* name;
    const char* text;
    double width, height;
    bool wrap;
};

class AutoShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(AutoShrink, ResultFitsItsBoxAndIsTheLargestThatDoes) {
    const auto& c = GetParam();
    TextData d;
    d.text = QString::fromUtf8(c.text);
    d.fontSize = 40;
    d.wordWrap = c.wrap;
    d.autoShrink = true;
    const QSizeF box(c.width, c.height);
    // Starts at 40 pt, which is too large for every box in the table, so shrinking must happen.
    const TextBlock block = layoutText(d, d.text, box);
    EXPECT_TRUE(block.fits);
    // The 0.01 tolerance allows for floating-point rounding in the measured size.
    EXPECT_LE(block.used.width(), box.width() + 0.01);
    EXPECT_LE(block.used.height(), box.height() + 0.01);
    EXPECT_LT(block.pointSize, 40);
    // Two text units larger no longer fits, so the search did not stop early.
    TextData bigger = d;
    bigger.autoShrink = false;
    // Adds two text units in points: 72 / 25.4 points per mm, divided by text units per mm, times
    // 2.
    bigger.fontSize = block.pointSize + 2 * 72 / 25.4 / kTextUnitsPerMm;
    // Auto-shrink is turned off here so the larger size is measured as given, not shrunk again.
    EXPECT_FALSE(layoutText(bigger, d.text, box).fits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoShrink,
    ::testing::Values(ShrinkCase{"LongLine", "K2309A1-000123-EXTRA-LONG-CARTON", 40, 10, false},
                      ShrinkCase{"Chinese", "成品包装标签与批号说明", 30, 8, false},
                      ShrinkCase{"WrappedParagraph",
                                 "The quick brown fox jumps over the lazy dog again and again", 30,
                                 15, true},
                      ShrinkCase{"WrappedChinese", "批号主体批号扩展码完整批号捻向箱号筒数净重毛重",
                                 20, 12, true},
                      ShrinkCase{"TwoLines", "第一行\nsecond line is longer", 25, 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoShrink, LeavesTextThatFitsAlone) {
    TextData d;
    d.fontSize = 10;
    d.autoShrink = true;
    const TextBlock block = layoutText(d, QStringLiteral("OK"), QSizeF(50, 20));
    EXPECT_TRUE(block.fits);
    // Text that already fits keeps its size. The tolerance allows for rounding to whole text
    // units.
    EXPECT_NEAR(block.pointSize, 10, 0.05); // whole text units
}

TEST(Painters, An18PointCapitalIsAbout4Point5MmOnA300DpiPng) {
    const Layout layout(labelWith({textObject(QStringLiteral("H"), 18, {5, 5, 40, 20})}));
    const QImage img = renderImage(layout.page({}), 300);
    // 60 mm at 300 dpi is 60 / 25.4 * 300 ≈ 708.7, so the image is 709 px wide.
    ASSERT_EQ(img.width(), qRound(60 / 25.4 * 300));
    const QRect box = darkBox(img);
    ASSERT_TRUE(box.isValid());
    // Converts the ink height back to mm. A cap height of 0.733 em at 18 pt (6.35 mm) gives about
    // 4.65 mm.
    const double mm = box.height() / 300.0 * 25.4;
    // Noto Sans CJK's cap height is 0.733 em: 18 pt = 6.35 mm em -> 4.65 mm.
    EXPECT_NEAR(mm, 4.6, 0.25) << box.height() << " px";
}

TEST(Painters, RotatedObjectsStayInTheirBox) {
    for (int rotation : {0, 90, 180, 270}) {
        const QRectF box(10, 8, 30, 14);
        ReportObject text = textObject(QStringLiteral("旋转 ROT"), 9, box, rotation);
        ReportObject frame =
            makeObject(QStringLiteral("r"), box.x(), box.y(), box.width(), box.height(), rotation,
                       RectangleData{0.3, QColor(Qt::black), QColor(), 0});
        const Layout layout(labelWith({frame, text}));
        // At 10 px per mm, the box from (10, 8) to (40, 22) mm covers 100 to 400 px across and 80
        // to 220 px down.
        const QImage img = renderImage(layout.page({}), 254); // 10 px per mm
        const QRect dark = darkBox(img);
        // The frame fills the box, so the ink's bounds must match the box at every rotation,
        // within 2 px.
        EXPECT_NEAR(dark.left(), 100, 2) << rotation;
        EXPECT_NEAR(dark.top(), 80, 2) << rotation;
        EXPECT_NEAR(dark.right(), 400, 2) << rotation;
        EXPECT_NEAR(dark.bottom(), 220, 2) << rotation;
    }
}

TEST(Painters, PdfIsVectorWithEmbeddedFonts) {
    // Each poppler tool that is missing skips the test instead of failing it.
    for (const char* tool : {"pdffonts", "pdfimages", "pdfinfo"})
        if (!test_support::haveTool(QLatin1String(tool)))
            GTEST_SKIP() << tool << " (poppler-utils) not installed";
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    const Layout layout(t);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.pdf"));
    {
        PdfOutput pdf(path);
        ASSERT_TRUE(pdf.addPage(layout.page(sampleValues(t))));
        ASSERT_TRUE(pdf.addPage(layout.page(sampleValues(t))));
        ASSERT_TRUE(pdf.finish());
    }
    QByteArray fonts, images, info;
    ASSERT_EQ(test_support::run(QStringLiteral("pdffonts"), {path}, &fonts), 0);
    // mid(2) skips pdffonts' two header lines, so each remaining line describes one font.
    const QList<QByteArray> rows = fonts.split('\n').mid(2);
    int fontCount = 0;
    for (const QByteArray& row : rows) {
        if (row.trimmed().isEmpty())
            continue;
        ++fontCount;
        // The "yes" in the emb column marks a font as embedded.
        EXPECT_TRUE(row.contains(" yes ")) << "font not embedded: " << row.toStdString();
    }
    EXPECT_GT(fontCount, 0);
    ASSERT_EQ(
        test_support::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}, &images),
        0);
    // pdfimages -list prints two header lines. With a trailing newline, that splits into 3 pieces,
    // so no image rows are present.
    EXPECT_EQ(images.split('\n').size(), 3 + 0) << "no raster images:\n" << images.toStdString();
    ASSERT_EQ(test_support::run(QStringLiteral("pdfinfo"), {path}, &info), 0);
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Pages: +2\n")))
        << info.toStdString();
    // 100 x 70 mm = 283.46 x 198.43 pt; Qt's PDF writer rounds the media box to whole points.
    const auto size =
        QRegularExpression("Page size: +([0-9.]+) x ([0-9.]+) pts").match(QString::fromUtf8(info));
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 283.46, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 198.43, 1);
}

TEST(Painters, SvgHasTheLabelSizeAndVectorBars) {
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.svg"));
    ASSERT_TRUE(saveSvg(Layout(t).page(sampleValues(t)), path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    // Both forms of the width are accepted, since either can be written for the same 100 mm label.
    EXPECT_TRUE(svg.contains("width=\"100mm\"") || svg.contains("width=\"100.0mm\""))
        << svg.left(600).toStdString();
    // An <image> element would mean the barcode bars were rasterised.
    EXPECT_FALSE(svg.contains("<image")) << "bars must be vectors";
    EXPECT_TRUE(svg.contains("成品包装标签"));
}

TEST(PackLabel, RendersAt300DpiAndItsBarcodeDecodesToTheCartonNumber) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg (zbar-tools) not installed";
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    Values v = sampleValues(t);
    v[QStringLiteral("箱号")] = QStringLiteral("K2401B2-004711");
    // Laid out for 300 dpi, the same resolution savePng uses, so the bars fall on whole pixels for
    // the decoder.
    const Page page = Layout(t, LayoutOptions{300}).page(v);
    EXPECT_TRUE(page.missingFields.isEmpty()) << page.missingFields.join(',').toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.png"));
    ASSERT_TRUE(savePng(page, 300, path));
    // zbarimg must read back the carton number set above, not the sample value.
    EXPECT_EQ(test_support::decodeBarcode(path, false), QStringLiteral("K2401B2-004711"));
}

TEST(Painters, StoredPngAndSvgImagesAreDrawnInTheirBoxKeepingAspect) {
    QImage red(40, 20, QImage::Format_RGB32); // 2:1
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "PNG");
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10' fill='#0000ff'/></svg>";
    // The PNG keeps its aspect and the SVG is stretched to fill its box. The third field of
    // ImageData decides which.
    const Template t = labelWith(
        {makeObject(QStringLiteral("png"), 5, 5, 20, 20, 0, ImageData{ImageFormat::Png, png, true}),
         makeObject(QStringLiteral("svg"), 35, 5, 20, 20, 0,
                    ImageData{ImageFormat::Svg, svg, false})});
    const QImage img = renderImage(Layout(t).page({}), 254); // 10 px per mm
    // At 254 dpi, a point in mm maps to pixels by multiplying by 10.
    const auto color = [&](int xMm, int yMm) { return img.pixelColor(xMm * 10, yMm * 10); };
    EXPECT_EQ(color(15, 15), QColor(Qt::red));
    // The 2:1 picture scaled into the 20 mm square is only 10 mm tall, so a point 2 mm below the
    // box top lies in the part left white.
    EXPECT_EQ(color(15, 7), QColor(Qt::white)) << "2:1 picture keeps its aspect in a square box";
    EXPECT_EQ(color(45, 15), QColor(Qt::blue));
    // The stretched SVG fills its whole square, so a point 1 mm below the top is already blue.
    EXPECT_EQ(color(45, 6), QColor(Qt::blue)) << "stretched to the box";
}

TEST(Painters, PrinterGetsOneLabelPerPageAtItsResolution) {
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat); // a printer that writes a file
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setFullPage(true);
    // Laying out at the printer's own resolution keeps positions on its device pixels.
    const Layout layout(t, LayoutOptions{double(printer.resolution())});
    // PagedOutput puts each addPage on a new printer page, so three labels give three pages.
    PagedOutput out(&printer);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(out.addPage(layout.page(sampleValues(t))));
    ASSERT_TRUE(out.finish());
    QByteArray info;
    ASSERT_EQ(test_support::run(QStringLiteral("pdfinfo"), {printer.outputFileName()}, &info), 0);
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Pages: +3\n")))
        << info.toStdString();
    // The page is 100 x 70 mm, which is about 283.46 x 198.43 pt. The pattern accepts 283 or 284
    // by 198 or 199 to allow for rounding.
    EXPECT_TRUE(QString::fromUtf8(info).contains(
        QRegularExpression("Page size: +28[34](\\.\\d+)? x 19[89]")))
        << info.toStdString();
}
