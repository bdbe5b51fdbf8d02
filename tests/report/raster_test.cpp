// The 1-bit raster every black-and-white output shares, the pixel format PNG output picks, and
// labels made on several threads.
#include "core/label_workers.h"
#include "core/layout.h"
#include "core/raster.h"
#include "core/render.h"
#include "core/template_format.h"
#include "make_object.h"
#include "support.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

using namespace tessreport;

namespace {

ReportObject filled(double x, double y, double w, double h, QColor fill = Qt::black) {
    return makeObject(QStringLiteral("r"), x, y, w, h, 0, RectangleData{0, QColor(), fill, 0});
}

Template labelOf(double w, double h, std::vector<ReportObject> objects) {
    Template t;
    t.label.width = w;
    t.label.height = h;
    t.objects = std::move(objects);
    return t;
}

QString bitsOf(const MonoRaster& r, int y) {
    QString s;
    for (qsizetype i = 0; i < r.stride(); ++i)
        s += QString::number(r.row(y)[i], 2).rightJustified(8, u'0');
    return s;
}

} // namespace

// At 254 dpi a dot is 0.1 mm. A 1.3 mm label is 13 dots, two bytes a row; the black dots 2-4
// and 8-12 give 00111000 11111000: leftmost dot in the top bit, 1 black, the row's last three
// bits white although the rectangle reaches the label's edge.
TEST(MonoRaster, RowsArePackedBitsMostSignificantFirstBlackIsOne) {
    const Page page =
        Layout(labelOf(1.3, 0.5, {filled(0.2, 0, 0.3, 0.2), filled(0.8, 0, 0.5, 0.5)}),
               LayoutOptions{254})
            .page({});
    const MonoRaster r = rasterizeMono(page, 254);
    ASSERT_FALSE(r.isNull());
    EXPECT_EQ(r.width(), 13);
    EXPECT_EQ(r.height(), 5);
    EXPECT_EQ(r.bytesPerRow(), 2);
    EXPECT_GE(r.stride(), r.bytesPerRow());
    EXPECT_EQ(bitsOf(r, 0).left(16), QStringLiteral("0011100011111000"));
    EXPECT_EQ(bitsOf(r, 3).left(16), QStringLiteral("0000000011111000"));
    EXPECT_EQ(bitsOf(r, 0).mid(16), QString(bitsOf(r, 0).size() - 16, u'0')) << "padding is white";
    EXPECT_TRUE(r.isBlack(2, 0));
    EXPECT_FALSE(r.isBlack(5, 0));
    EXPECT_EQ(r.dpi(), 254);
}

// A part of the raster (what the barcode read-back makes) has the same dots as the whole.
TEST(MonoRaster, APartHasTheDotsOfTheWhole) {
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    const Page page = Layout(t, LayoutOptions{203}).page({{QStringLiteral("箱号"), "K-1"}});
    const MonoRaster whole = rasterizeMono(page, 203);
    const QRect part(37, 351, 413, 190); // odd offsets: bits do not start on a byte
    const MonoRaster piece = rasterizeMono(page, 203, nullptr, part);
    ASSERT_EQ(piece.width(), part.width());
    ASSERT_EQ(piece.height(), part.height());
    int differ = 0, black = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            differ += piece.isBlack(x, y) != whole.isBlack(part.x() + x, part.y() + y);
            black += piece.isBlack(x, y);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(black, 1000) << "the part holds bars and text";
}

// Every bar and every gap of a Code 128 is a whole number of modules of whole dots.
TEST(MonoRaster, BarcodeModulesAreWholeDots) {
    for (const double dpi : {203.0, 300.0}) {
        BarcodeData b;
        b.data = QStringLiteral("K2309A1-000123");
        b.showText = false;
        const Template t =
            labelOf(80, 20, {makeObject(QStringLiteral("c"), 3.3, 2.1, 73, 15, 0, b)});
        const Page page = Layout(t, LayoutOptions{dpi}).page({});
        const auto& shape = std::get<PrimBars>(page.drawings[0]->parts[0]).shape;
        const int module = int(std::lround(shape.moduleMm * dpi / 25.4));
        ASSERT_NEAR(shape.moduleMm * dpi / 25.4, module, 1e-6);
        const MonoRaster r = rasterizeMono(page, dpi);
        const int y = int(10 * dpi / 25.4);
        std::vector<int> runs;
        bool inked = false;
        int length = 0;
        for (int x = 0; x < r.width(); ++x) {
            if (r.isBlack(x, y) != inked) {
                if (inked || !runs.empty())
                    runs.push_back(length);
                inked = !inked;
                length = 0;
            }
            ++length;
        }
        ASSERT_GT(runs.size(), 30u) << dpi;
        for (int run : runs)
            EXPECT_EQ(run % module, 0)
                << dpi << " dpi: a run of " << run << " dots, module " << module;
    }
}

struct ToneCase {
    const char* name;
    std::function<Template()> make;
    Tone tone;
    QImage::Format pngFormat; // what a PNG of the label reads back as
    QRgb inside;              // the PNG's colour inside the rectangle at 1..3 mm
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray pngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

Template withPicture(const QImage& picture) {
    ReportObject o = makeObject(QStringLiteral("p"), 5, 5, 10, 10, 0,
                                ImageData{ImageFormat::Png, pngOf(picture), true});
    return labelOf(30, 20, {filled(1, 1, 2, 2), o});
}

QImage picture(QColor a, QColor b) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(a);
    img.setPixelColor(3, 3, b);
    return img;
}

class PngTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(PngTone, FewestBitsThatHoldTheColours) {
    const ToneCase& c = GetParam();
    const Page page = Layout(c.make()).page({});
    EXPECT_EQ(pageTone(page), c.tone);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.png"));
    ASSERT_TRUE(savePng(page, 203, path));
    QImageReader reader(path);
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), c.pngFormat);
    // The colours themselves survive.
    EXPECT_EQ(QColor(img.pixel(16, 16)), QColor(c.inside));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PngTone,
    ::testing::Values(
        ToneCase{"BlackOnWhite", [] { return labelOf(30, 20, {filled(1, 1, 2, 2)}); }, Tone::Mono,
                 QImage::Format_Mono, qRgb(0, 0, 0)},
        ToneCase{"GreyFill",
                 [] { return labelOf(30, 20, {filled(1, 1, 2, 2, QColor(0x80, 0x80, 0x80))}); },
                 Tone::Grey, QImage::Format_Grayscale8, qRgb(0x80, 0x80, 0x80)},
        ToneCase{"RedFill", [] { return labelOf(30, 20, {filled(1, 1, 2, 2, Qt::red)}); },
                 Tone::Colour, QImage::Format_RGB32, qRgb(255, 0, 0)},
        ToneCase{"HalfTransparentBlack",
                 [] { return labelOf(30, 20, {filled(1, 1, 2, 2, QColor(0, 0, 0, 128))}); },
                 Tone::Grey, QImage::Format_Grayscale8, qRgb(0x7f, 0x7f, 0x7f)},
        ToneCase{"GreyBackground",
                 [] {
                     Template t = labelOf(30, 20, {filled(1, 1, 2, 2)});
                     t.label.background = QColor(0xee, 0xee, 0xee);
                     return t;
                 },
                 Tone::Grey, QImage::Format_Grayscale8, qRgb(0, 0, 0)},
        ToneCase{"BlackAndWhitePicture", [] { return withPicture(picture(Qt::white, Qt::black)); },
                 Tone::Mono, QImage::Format_Mono, qRgb(0, 0, 0)},
        ToneCase{"PictureWithAGreyDot",
                 [] { return withPicture(picture(Qt::white, QColor(0x40, 0x40, 0x40))); },
                 Tone::Grey, QImage::Format_Grayscale8, qRgb(0, 0, 0)},
        ToneCase{"PictureWithABlueDot", [] { return withPicture(picture(Qt::white, Qt::blue)); },
                 Tone::Colour, QImage::Format_RGB32, qRgb(0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels come back in the order they went in, each laid out and handled on one worker thread
// with that thread's own state; a refused label is reported as its own and ends the batch.
TEST(LabelWorkers, ResultsInOrderWorkOnItsOwnThreadFirstErrorEndsTheBatch) {
    BarcodeData b;
    b.symbology = Symbology::Code128;
    b.data = QStringLiteral("[#{v}#]");
    Template t = labelOf(60, 20, {makeObject(QStringLiteral("c"), 2, 2, 56, 16, 0, b)});
    t.parameters = {Parameter{QStringLiteral("v"), ParameterType::Text, {}, {}, {}}};

    std::mutex m;
    std::vector<std::pair<std::thread::id, std::thread::id>> madeAndUsed;
    std::vector<qint64> delivered;
    std::vector<QString> errors;
    {
        LabelWorkers workers(
            t, LayoutOptions{300},
            [&]() -> LabelWorkers::Work {
                const auto madeOn = std::this_thread::get_id();
                return [&, madeOn](const Page&, const LabelWorkers::Label& l) {
                    std::lock_guard lock(m);
                    madeAndUsed.emplace_back(madeOn, std::this_thread::get_id());
                    if (l.output == u"unwritable")
                        throw std::runtime_error("cannot write");
                };
            },
            [&](const LabelWorkers::Result& r) {
                delivered.push_back(r.number);
                if (!r.error)
                    return;
                try {
                    std::rethrow_exception(r.error);
                } catch (const std::exception& e) {
                    errors.push_back(QString::fromUtf8(e.what()));
                }
                throw std::logic_error("stop");
            },
            2);
        EXPECT_EQ(workers.threads(), 2);
        for (int i = 0; i < 40; ++i)
            workers.submit({{QStringLiteral("v"), QStringLiteral("K-%1").arg(i)}});
        workers.finish();
        std::vector<qint64> expected(40);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(delivered, expected);

        // Label 41 holds what Code 128 cannot; 42 cannot be written.
        delivered.clear();
        EXPECT_THROW(
            {
                for (int i = 40; i < 400; ++i)
                    workers.submit({{QStringLiteral("v"),
                                     i == 41 ? QStringLiteral("批号") : QStringLiteral("K")}},
                                   i == 42 ? QStringLiteral("unwritable") : QString());
                workers.finish();
            },
            std::logic_error);
        EXPECT_EQ(delivered, (std::vector<qint64>{40, 41}));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Code 128"))) << errors[0].toStdString();
    }
    std::set<std::thread::id> threads;
    for (const auto& [made, used] : madeAndUsed) {
        EXPECT_EQ(made, used);
        threads.insert(used);
    }
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

// Labels start from a copy of the fixed objects painted once; whatever was asked before (another
// label, another part, another resolution), the dots are those of painting everything anew.
TEST(MonoRaster, TheFixedLayerPaintedOnceGivesTheSameDots) {
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    const Layout layout(t, LayoutOptions{203});
    const Page first = layout.page({{QStringLiteral("箱号"), "K-1"}});
    Page second = layout.page({{QStringLiteral("箱号"), "K-2"}, {QStringLiteral("净重"), "1.5"}});
    ASSERT_GT(second.fixedBelow, 0u);
    Page anew = second;
    anew.fixedLayer.reset();
    const QRect part(37, 351, 413, 190);
    const auto same = [](const MonoRaster& a, const MonoRaster& b) {
        return a.image() == b.image();
    };
    rasterizeMono(first, 300);
    rasterizeMono(first, 203, nullptr, part);
    EXPECT_TRUE(same(rasterizeMono(second, 203), rasterizeMono(anew, 203)));
    EXPECT_TRUE(
        same(rasterizeMono(second, 203, nullptr, part), rasterizeMono(anew, 203, nullptr, part)));
    EXPECT_TRUE(same(rasterizeMono(second, 300), rasterizeMono(anew, 300)));
    EXPECT_EQ(renderImage(second, 203), renderImage(anew, 203)) << "RGB after 1 bit";
}

namespace {

// The label painted by the painter alone, nothing put straight into pixels: what a raster must
// equal.
QImage paintedAlone(const Page& page, double dpi, QImage::Format format) {
    const double dpmm = dpi / 25.4;
    QImage img(QSize(int(std::lround(page.size.width() * dpmm)),
                     int(std::lround(page.size.height() * dpmm))),
               format);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(dpmm, dpmm);
    paintPage(p, page);
    return img;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

BarcodeData code128(QColor color = Qt::black) {
    BarcodeData b;
    b.data = QStringLiteral("K2");
    b.showText = false;
    b.color = color;
    return b;
}

ReportObject line(double x, double y, double w, double h, double width) {
    return makeObject(QStringLiteral("l"), x, y, w, h, 0, LineData{width, Qt::black});
}

ReportObject box(double x, double y, double w, double h, double stroke, QColor fill,
                 double radius = 0) {
    return makeObject(QStringLiteral("r"), x, y, w, h, 0,
                      RectangleData{stroke, Qt::black, fill, radius});
}

struct BoxCase {
    const char* name;
    std::vector<ReportObject> objects;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

// Bars, lines and square rectangles that fall on whole dots are put straight into the 1-bit
// raster's pixels, their partly covered rows left to the painter; slanted, rounded or off the
// dots, the painter draws them. Either way the 1-bit dots are those of the painter's grey
// (30.3 mm: rows not a whole number of bytes), and grey and RGB rasters stay the painter's own
// to the last pixel.
class WholeDotBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(WholeDotBoxes, DotsAreThoseOfThePaintersGrey) {
    for (const double dpi : {203.0, 254.0, 300.0}) {
        const Page atDpi =
            Layout(labelOf(30.3, 30.1, GetParam().objects), LayoutOptions{dpi}).page({});
        for (const auto format : {QImage::Format_Grayscale8, QImage::Format_RGB32}) {
            const QImage alone = paintedAlone(atDpi, dpi, format);
            EXPECT_EQ(differingPixels(renderImage(atDpi, dpi, format, QRect(), nullptr), alone), 0)
                << dpi << " dpi, format " << format;
        }
        const QImage grey = paintedAlone(atDpi, dpi, QImage::Format_Grayscale8);
        const MonoRaster mono = rasterizeMono(atDpi, dpi);
        int wrong = 0;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                wrong += mono.isBlack(x, y) != (grey.constScanLine(y)[x] < kBlackBelow);
        EXPECT_EQ(wrong, 0) << dpi << " dpi: 1-bit dots";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Raster, WholeDotBoxes,
    ::testing::Values(
        BoxCase{"bars", {makeObject(QStringLiteral("c"), 1, 1, 27, 8, 0, code128())}},
        BoxCase{"bars_at_odd_place",
                {makeObject(QStringLiteral("c"), 1.37, 2.93, 26.1, 7.55, 0, code128())}},
        BoxCase{"bars_with_text",
                {makeObject(QStringLiteral("c"), 1, 1, 27, 12, 0,
                            [] {
                                BarcodeData b = code128();
                                b.showText = true;
                                return b;
                            }())}},
        BoxCase{"bars_quarter_turn",
                {makeObject(QStringLiteral("c"), 3, 1, 25, 25, 90, code128())}},
        BoxCase{"bars_half_turn", {makeObject(QStringLiteral("c"), 1, 1, 27, 8, 180, code128())}},
        BoxCase{"bars_three_quarters",
                {makeObject(QStringLiteral("c"), 3, 1, 25, 25, 270, code128())}},
        BoxCase{"red_bars", {makeObject(QStringLiteral("c"), 1, 1, 27, 8, 0, code128(Qt::red))}},
        BoxCase{"level_line_on_dots", {line(1, 2.05, 5, 0, 0.3)}},
        BoxCase{"level_line_ends_off_dots", {line(1.04, 2.05, 5.13, 0, 0.3)}},
        BoxCase{"upright_line_off_dots", {line(3.333, 1, 0, 7.7, 0.25)}},
        BoxCase{"slanted_line", {line(1, 1, 10, 7, 0.3)}},
        BoxCase{"outlined_square_on_dots", {box(1, 1, 10, 6, 0.2, QColor())}},
        BoxCase{"filled_square_outline_off_dots", {box(1, 1, 10, 6, 0.25, Qt::black)}},
        BoxCase{"outline_wider_than_the_box", {box(2, 2, 0.2, 0.2, 0.6, QColor())}},
        BoxCase{"white_over_black",
                {box(1, 1, 10, 6, 0, Qt::black), box(3, 2, 4, 3, 0, Qt::white)}},
        BoxCase{"grey_fill", {box(1, 1, 10, 6, 0, QColor(0x80, 0x80, 0x80))}},
        BoxCase{"rounded_corners", {box(1, 1, 10, 6, 0.3, Qt::black, 1.5)}},
        BoxCase{"edge_to_edge",
                {box(0, 0, 30.3, 30.1, 0, Qt::black), box(1, 1, 28.3, 28.1, 0, Qt::white)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The base template's 1-bit dots (its text, lines, frame and barcode) are those of its grey
// painted by the painter alone.
TEST(MonoRaster, TheBaseTemplatesDotsAreThoseOfItsGrey) {
    Template t;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t));
    for (const double dpi : {203.0, 300.0}) {
        const Page page = Layout(t, LayoutOptions{dpi}).page({{QStringLiteral("箱号"), "K-7"}});
        const QImage grey = paintedAlone(page, dpi, QImage::Format_Grayscale8);
        const MonoRaster mono = rasterizeMono(page, dpi);
        ASSERT_EQ(mono.width(), grey.width());
        int wrong = 0, black = 0;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) {
                wrong += mono.isBlack(x, y) != (grey.constScanLine(y)[x] < kBlackBelow);
                black += mono.isBlack(x, y);
            }
        EXPECT_EQ(wrong, 0) << dpi;
        EXPECT_GT(black, 10000) << dpi;
    }
}

// --- colours on one bit a dot ------------------------------------------------------------------

namespace {

// One object of each kind that has colours, in colour `c`, on a white 60 x 40 mm label.
struct ColouredKind {
    const char* name;
    ReportObject (*make)(const QColor& c);
};

const ColouredKind kColouredKinds[] = {
    {"text",
     [](const QColor& c) {
         TextData d;
         d.text = QStringLiteral("箱号 HH");
         d.fontSize = 24;
         d.bold = true;
         d.color = c;
         return makeObject(QStringLiteral("品名"), 2, 2, 56, 15, 0, d);
     }},
    {"text background",
     [](const QColor& c) {
         TextData d;
         d.background = c;
         return makeObject(QStringLiteral("底"), 2, 2, 20, 10, 0, d);
     }},
    {"line",
     [](const QColor& c) {
         return makeObject(QStringLiteral("线"), 2, 20, 50, 0, 0, LineData{1.0, c});
     }},
    {"outline",
     [](const QColor& c) {
         return makeObject(QStringLiteral("框"), 2, 2, 50, 30, 0, RectangleData{1.0, c, {}, 2});
     }},
    {"fill",
     [](const QColor& c) {
         return makeObject(QStringLiteral("块"), 2, 2, 20, 10, 0, RectangleData{0, {}, c, 0});
     }},
    {"ellipse",
     [](const QColor& c) {
         return makeObject(QStringLiteral("圆"), 2, 2, 20, 10, 0, EllipseData{0.8, c, {}});
     }},
    {"bars",
     [](const QColor& c) {
         BarcodeData b;
         b.data = QStringLiteral("K2309A1-000123");
         b.color = c;
         return makeObject(QStringLiteral("箱号条码"), 2, 5, 56, 25, 0, b);
     }},
};

Template colourLabel(ReportObject o) {
    return labelOf(60, 40, {std::move(o)});
}

bool anyBlack(const MonoRaster& r) {
    for (int y = 0; y < r.height(); ++y)
        for (qsizetype i = 0; i < r.bytesPerRow(); ++i)
            if (r.row(y)[i])
                return true;
    return false;
}

std::optional<Problem> colourProblem(const Template& t, OneBit oneBit) {
    const Layout layout(t, LayoutOptions{203, oneBit});
    for (const Problem& p : layout.templateProblems())
        if (p.kind == ProblemKind::Colour)
            return p;
    return std::nullopt;
}

} // namespace

// Colours x object kinds x outputs. On one bit a dot (a label printer, OneBit::All) an object
// is refused exactly when its colour shows in colour but leaves no dot in the 1-bit raster
// (what the painters really do is the judge here, not a formula); a barcode exactly when its
// bars leave no dot. Where barcodes alone are read back from dots (--verify) only barcodes are
// judged; a PDF or a PNG in greys (OneBit::None) shows every colour and refuses none.
TEST(OneBitColours, RefusedExactlyWhenTheyWouldLeaveNoDots) {
    const QColor colours[] = {Qt::black,           QColor("#9f9f9f"), QColor("#a0a0a0"),
                              QColor("#ff8080"),   QColor("#c00000"), QColor(0, 0, 0, 100),
                              QColor(0, 0, 0, 95), QColor("#fafafa"), Qt::white};
    int refused = 0, printed = 0;
    for (const ColouredKind& kind : kColouredKinds)
        for (const QColor& c : colours) {
            SCOPED_TRACE(testing::Message()
                         << kind.name << " " << c.name(QColor::HexArgb).toStdString());
            const Template t = colourLabel(kind.make(c));
            const bool barcode = t.objects[0].as<BarcodeData>() != nullptr;
            const Page drawn = Layout(t, LayoutOptions{203}).page({});
            const bool dots = anyBlack(rasterizeMono(drawn, 203));
            const bool invisible = c == Qt::white; // the same in every output
            const bool shouldRefuse = !dots && (barcode || !invisible);

            EXPECT_FALSE(colourProblem(t, OneBit::None)) << "a PDF shows every colour";
            const auto all = colourProblem(t, OneBit::All);
            EXPECT_EQ(all.has_value(), shouldRefuse) << (dots ? "leaves dots" : "leaves none");
            EXPECT_EQ(colourProblem(t, OneBit::Barcodes).has_value(), barcode && shouldRefuse);
            if (!all) {
                ++printed;
                continue;
            }
            ++refused;
            EXPECT_FALSE(all->fromValues) << "a colour is the template's own";
            EXPECT_TRUE(all->reason.startsWith(QStringLiteral("颜色太浅，标签打印机打不出")))
                << all->reason.toStdString();
            if (!barcode || !invisible) {
                EXPECT_TRUE(all->reason.contains(
                    c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb)))
                    << all->reason.toStdString();
            }
            EXPECT_THROW(Layout(t, LayoutOptions{203, OneBit::All}).page({}), TemplateError);
        }
    EXPECT_GT(refused, 10);
    EXPECT_GT(printed, 10);
    // The line between them: the lightest grey that prints and the darkest that does not.
    EXPECT_FALSE(
        colourProblem(colourLabel(kColouredKinds[0].make(QColor("#9f9f9f"))), OneBit::All));
    EXPECT_TRUE(colourProblem(colourLabel(kColouredKinds[0].make(QColor("#a0a0a0"))), OneBit::All));
}

// What lies under an object is its ground: white text on a black box prints (as white dots in
// black); a colour on a ground that prints black too does not show; a barcode reads only dark
// bars on a ground that prints white.
TEST(OneBitColours, JudgedOnTheirGround) {
    struct Case {
        const char* name;
        QColor text, background;
        bool refused;
        const char* reason;
    };
    const Case cases[] = {
        {"white on black", Qt::white, Qt::black, false, nullptr},
        {"black on light grey", Qt::black, QColor("#e0e0e0"), true, "颜色太浅"},
        {"dark grey on black", QColor("#404040"), Qt::black, true, "都打成黑色"},
        {"light grey on black", QColor("#c0c0c0"), Qt::black, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData d;
        d.text = QStringLiteral("箱号");
        d.fontSize = 20;
        d.color = c.text;
        d.background = c.background;
        const auto p = colourProblem(
            colourLabel(makeObject(QStringLiteral("t"), 2, 2, 40, 12, 0, d)), OneBit::All);
        EXPECT_EQ(p.has_value(), c.refused);
        if (p && c.reason) {
            EXPECT_TRUE(p->reason.contains(QString::fromUtf8(c.reason))) << p->reason.toStdString();
        }
    }
    for (const QColor& ground : {QColor(Qt::black), QColor("#808080")}) {
        BarcodeData b;
        b.data = QStringLiteral("K-1");
        b.color = Qt::white;
        b.background = ground;
        const auto p = colourProblem(
            colourLabel(makeObject(QStringLiteral("码"), 2, 5, 56, 25, 0, b)), OneBit::Barcodes);
        ASSERT_TRUE(p) << "light bars on a dark ground do not read";
        EXPECT_TRUE(p->reason.contains(QStringLiteral("dark bars on a light ground")))
            << p->reason.toStdString();
    }
    // The label's own background is the ground of what has none.
    Template t = colourLabel(kColouredKinds[0].make(QColor("#a0a0a0")));
    t.label.background = Qt::black;
    EXPECT_FALSE(colourProblem(t, OneBit::All)) << "light grey on a black label prints white";
}
