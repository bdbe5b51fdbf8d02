// Every barcode kind at 203, 300 and 600 dpi: decodes to its data, modules on whole dots.
#include "core/barcode.h"
#include "core/layout.h"
#include "core/render.h"
#include "make_object.h"
#include "support.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tessreport;

// One row of the layout-and-scan table; the expected scan can differ from the input, as for
// EAN-13, where the twelve digits given come back with a thirteenth appended ("590123412345" scans
// as "5901234123457").
struct BarcodeCase {
    const char* name;
    Symbology symbology;
    const char* data;
    const char* decoded; // what a scanner reads
    double width, height;
    int quietModules; // left quiet zone the standard asks for
};

const BarcodeCase kBarcodes[] = {
    {"Code128", Symbology::Code128, "K2309A1-000123", "K2309A1-000123", 70, 20, 10},
    {"Ean13", Symbology::Ean13, "590123412345", "5901234123457", 45, 22, 11},
    {"QrCode", Symbology::QrCode, "Tessmark 箱号 K2309A1-000123", "Tessmark 箱号 K2309A1-000123",
     25, 25, 4},
    {"DataMatrix", Symbology::DataMatrix, "K2309A1-000123", "K2309A1-000123", 18, 18, 1},
    {"Code39", Symbology::Code39, "K2309A1", "K2309A1", 70, 20, 10},
};

// Lets gtest print a failing parameter by its name rather than as the raw bytes of the struct.
void PrintTo(const BarcodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Barcodes : public ::testing::TestWithParam<std::tuple<BarcodeCase, int>> {};

TEST_P(Barcodes, DecodeToTheirDataWithModulesOnWholeDots) {
    // The tuple order follows ::testing::Combine below: the case first, then the printer
    // resolution in dots per inch.
    const auto& [c, dpi] = GetParam();
    const bool dm = c.symbology == Symbology::DataMatrix;
    const QString tool = dm ? QStringLiteral("dmtxread") : QStringLiteral("zbarimg");
    BarcodeData b;
    b.symbology = c.symbology;
    b.data = QString::fromUtf8(c.data);
    // Dots per millimetre, e.g. 300 dpi gives 300 / 25.4 ≈ 11.81 and 203 dpi gives about 7.99.
    const double dpmm = dpi / 25.4;
    const auto laid = layoutBarcode(b, b.data, QSizeF(c.width, c.height), dpmm);
    // The streamed reason is evaluated only when the assertion fails, so std::get on the Refusal
    // cannot throw when layout succeeded.
    ASSERT_TRUE(std::holds_alternative<BarcodeShape>(laid))
        << std::get<Refusal>(laid).reason.toStdString();
    const BarcodeShape& shape = std::get<BarcodeShape>(laid);
    // Module width in printer dots: a 0.254 mm module at 300 dpi is 0.254 × 11.81 = 3.0 dots.
    const double dots = shape.moduleMm * dpmm;
    // A module that is not a whole number of dots would print bars of uneven width, so any
    // fraction beyond rounding noise fails.
    EXPECT_NEAR(dots, std::round(dots), 1e-6);
    const bool matrix = isMatrix(c.symbology);
    // Matrix and linear symbols have separate minimum dot counts in limits; the rounded count must
    // reach the one for this kind.
    EXPECT_GE(std::round(dots), matrix ? limits::kMinDotsMatrix : limits::kMinDotsLinear);
    // A floor in millimetres that holds at every resolution: 3 dots at 300 dpi (0.254 mm) for
    // matrix codes and 2 dots at 300 dpi (about 0.169 mm) for linear ones, so at 600 dpi a linear
    // module needs at least 4 dots; 1e-9 absorbs floating-point error.
    EXPECT_GE(shape.moduleMm + 1e-9, (matrix ? 3 : 2) * 25.4 / 300);
    EXPECT_LE(shape.size.width(), c.width + 1e-6);
    // The quiet zone is kept: no bar in the first modules of the symbol.
    double firstBar = 1e9;
    for (const auto& r : shape.bars)
        firstBar = std::min(firstBar, r.x());
    // The test takes the symbol as centred in its box: a 70 mm box holding a 60 mm symbol puts the
    // symbol's left edge at 5 mm.
    const double symbolLeft = (c.width - shape.size.width()) / 2;
    // One dot of slack (1 / dpmm mm) allows for rounding; e.g. ten modules of 0.254 mm at 300 dpi
    // need the first bar at least 2.54 − 0.085 ≈ 2.46 mm in.
    EXPECT_GE(firstBar - symbolLeft, c.quietModules * shape.moduleMm - 1 / dpmm);

    // The layout checks above run even without the scanner; only the print-and-scan part is
    // skipped.
    if (!test_support::haveTool(tool))
        GTEST_SKIP() << tool.toStdString() << " not installed";
    Template t;
    // The label is 10 mm larger each way and the object sits at (5, 5), leaving a 5 mm margin all
    // round.
    t.label.width = c.width + 10;
    t.label.height = c.height + 10;
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, c.width, c.height, 0, b)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    // The page is laid out for the same dpi the PNG is rendered at, so the image has the
    // resolution the module widths were checked against; page({}) supplies no parameter values.
    ASSERT_TRUE(savePng(Layout(t, LayoutOptions{double(dpi)}).page({}), dpi, path));
    EXPECT_EQ(test_support::decodeBarcode(path, dm), QString::fromUtf8(c.decoded));
}

// Combine forms every pairing of row and resolution; the generator names each test like
// "Ean13_300dpi", since gtest test names take only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, Barcodes,
                         ::testing::Combine(::testing::ValuesIn(kBarcodes),
                                            ::testing::Values(203, 300, 600)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "dpi";
                         });

TEST(Barcodes, RotatedCode128StillDecodes) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    BarcodeData b;
    // The symbology is left at BarcodeData's default, and the scan below uses zbarimg with Data
    // Matrix decoding off.
    b.data = QStringLiteral("ROT-90");
    Template t;
    t.label.width = 40;
    t.label.height = 70;
    // A 25 × 60 mm box turned by 90 degrees; the 40 × 70 mm label leaves room around it.
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, 25, 60, 90, b)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rot.png"));
    ASSERT_TRUE(savePng(Layout(t, LayoutOptions{300}).page({}), 300, path));
    EXPECT_EQ(test_support::decodeBarcode(path, false), QStringLiteral("ROT-90"));
}

// One refused input; data is a QString so rows can hold long runs of one character, a NUL and an
// unpaired surrogate.
struct RefusedCase {
    const char* name;
    Symbology symbology;
    QString data;
    double width, height; // box, mm
    double dpi;
    ProblemKind kind;
    const char* reason; // part of the reason
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class BarcodeRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Data a symbology cannot hold exactly, and symbols that cannot print at the resolution: each
// is refused with its reason, never encoded as something else.
TEST_P(BarcodeRefuses, WithItsReason) {
    const RefusedCase& c = GetParam();
    BarcodeData b;
    b.symbology = c.symbology;
    // Only the second argument carries the data here and b.data stays empty, so the outcome
    // depends on c.data alone.
    const auto laid = layoutBarcode(b, c.data, QSizeF(c.width, c.height), c.dpi / 25.4);
    // A BarcodeShape would mean the symbology took the input, which fails the row.
    ASSERT_TRUE(std::holds_alternative<Refusal>(laid)) << "encoded " << c.name;
    const Refusal& r = std::get<Refusal>(laid);
    EXPECT_EQ(r.kind, c.kind) << r.reason.toStdString();
    EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.reason))) << r.reason.toStdString();
    // Inputs of 5000 or 7090 characters must still give a reason shorter than 400 characters.
    EXPECT_LT(r.reason.size(), 400) << "a long value is quoted short";
}

// Rows fall into four kinds: data the symbology cannot hold (BarcodeData), data over the length
// limit (TooLong; 7090 digits is one past the 7089 the template format allows for barcode data),
// modules below the dot or millimetre floor (BarcodeModules), and symbols too wide for their box
// or whose bars would be under the text (BarcodeFit). The first EAN row differs from the valid
// thirteen-digit scan above only in its last digit.
INSTANTIATE_TEST_SUITE_P(
    Table, BarcodeRefuses,
    ::testing::Values(
        RefusedCase{"Ean13WrongCheckDigit", Symbology::Ean13, "5901234123458", 45, 22, 300,
                    ProblemKind::BarcodeData, "check digit"},
        RefusedCase{"Ean13Letters", Symbology::Ean13, "ABC", 45, 22, 300, ProblemKind::BarcodeData,
                    "digits only"},
        RefusedCase{"Ean13FourteenDigits", Symbology::Ean13, "12345678901234", 45, 22, 300,
                    ProblemKind::BarcodeData, "12 digits"},
        // The encoder would print an EAN-8, or pad with zeros.
        RefusedCase{"Ean13SevenDigits", Symbology::Ean13, "1234567", 45, 22, 300,
                    ProblemKind::BarcodeData, "12 digits"},
        RefusedCase{"Ean13NineDigits", Symbology::Ean13, "123456789", 45, 22, 300,
                    ProblemKind::BarcodeData, "12 digits"},
        RefusedCase{"Code39Chinese", Symbology::Code39, QStringLiteral("中文"), 70, 20, 300,
                    ProblemKind::BarcodeData, R"("中" U+4E2D at character 1)"},
        RefusedCase{"Code39Asterisk", Symbology::Code39, "A*B", 70, 20, 300,
                    ProblemKind::BarcodeData, R"("*")"},
        // The encoder would print capitals.
        RefusedCase{"Code39LowerCase", Symbology::Code39, "abc-12", 70, 20, 300,
                    ProblemKind::BarcodeData, R"("a")"},
        RefusedCase{"Code39TwoHundred", Symbology::Code39, QString(200, u'A'), 70, 20, 300,
                    ProblemKind::BarcodeData, "(200 characters)"},
        RefusedCase{"Code128ThreeHundred", Symbology::Code128, QString(300, u'A'), 70, 20, 300,
                    ProblemKind::BarcodeData, "(300 characters)"},
        // Bytes of UTF-8 in Code 128 scan as other characters.
        RefusedCase{"Code128Chinese", Symbology::Code128, QStringLiteral("箱号中文"), 70, 20, 300,
                    ProblemKind::BarcodeData, "ASCII characters only"},
        // Code 128's Latin-1 mode reads back as ASCII ("é" scans as "i" with zbar).
        RefusedCase{"Code128Latin1", Symbology::Code128, QStringLiteral("é"), 70, 20, 300,
                    ProblemKind::BarcodeData, "U+00E9"},
        RefusedCase{"Code128Nul", Symbology::Code128, QString(QChar(0)) + u'A', 70, 20, 300,
                    ProblemKind::BarcodeData, "U+0000"},
        RefusedCase{"QrFiveThousand", Symbology::QrCode, QString(5000, u'x'), 60, 60, 300,
                    ProblemKind::BarcodeData, "QR code cannot hold"},
        RefusedCase{"QrTooManyDigits", Symbology::QrCode, QString(7090, u'7'), 100, 100, 300,
                    ProblemKind::TooLong, "7090 characters"},
        RefusedCase{"DataMatrixFiveThousand", Symbology::DataMatrix, QString(5000, u'x'), 60, 60,
                    300, ProblemKind::BarcodeData, "Data Matrix cannot hold"},
        RefusedCase{"QrUnpairedSurrogate", Symbology::QrCode, QString(QChar(0xD800)), 20, 20, 300,
                    ProblemKind::BarcodeData, "broken character"},
        // At one dot a module it would print, and not scan.
        RefusedCase{"Qr2900InItsBox", Symbology::QrCode, QString(2900, u'a'), 40, 40, 300,
                    ProblemKind::BarcodeModules, "needs modules of at least 3 dots"},
        RefusedCase{"Code128TooNarrowAt203", Symbology::Code128, "K2309A1-000123", 35, 15, 203,
                    ProblemKind::BarcodeModules, "at least 2 dots"},
        // 600 dpi allows 2-dot modules of 0.08 mm; the floor is 0.17 mm.
        RefusedCase{"Code128BelowTheFloorAt600", Symbology::Code128, "K2309A1-000123", 25, 15, 600,
                    ProblemKind::BarcodeModules, "0.17 mm"},
        RefusedCase{"Code128WiderThanItsBox", Symbology::Code128, "K2309A1-000123", 5, 15, 300,
                    ProblemKind::BarcodeFit, "does not fit"},
        RefusedCase{"BarsUnderTheText", Symbology::Code128, "K2309", 40, 4, 300,
                    ProblemKind::BarcodeFit, "bars would be"}),
    [](const auto& info) { return std::string(info.param.name); });

// Chinese and Latin-1 text in the 2D codes, as UTF-8, reads back the same.
TEST(Barcodes, MatrixCodesCarryChineseAndScanBackTheSame) {
    // Chinese, accented Latin and a middle dot, each to be carried as UTF-8 inside the 2D code.
    const QString texts[] = {QStringLiteral("生产日期 2024-05-06 箱号 K2309-A1-000123"),
                             QStringLiteral("捻向 Z · Müller-Straße 5 ÀÉÎÕÜ")};
    // QR runs first: if only dmtxread is missing, the QR checks have already run when GTEST_SKIP
    // returns from the test.
    for (Symbology s : {Symbology::QrCode, Symbology::DataMatrix}) {
        const bool dm = s == Symbology::DataMatrix;
        if (!test_support::haveTool(dm ? QStringLiteral("dmtxread") : QStringLiteral("zbarimg")))
            GTEST_SKIP() << "zbarimg or dmtxread not installed";
        for (const QString& text : texts) {
            BarcodeData b;
            b.symbology = s;
            b.data = text;
            Template t;
            t.label.width = 50;
            t.label.height = 50;
            t.objects = {makeObject(QStringLiteral("code"), 5, 5, 40, 40, 0, b)};
            // A fresh directory on each pass, removed when it goes out of scope at the end of that
            // pass.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("code.png"));
            QString error;
            // Layout is built without options, so it uses its default resolution while the PNG is
            // saved at 300 dpi; error receives the reason if saving fails.
            ASSERT_TRUE(savePng(Layout(t).page({}), 300, path, &error)) << error.toStdString();
            // int(s) identifies the symbology in the failure message.
            EXPECT_EQ(test_support::decodeBarcode(path, dm), text) << int(s);
        }
    }
}

TEST(Barcodes, FieldsInBarcodeDataAreFilled) {
    BarcodeData b;
    // The [#{…}#] field is to be replaced by the value of the parameter it names.
    b.data = QStringLiteral("C-[#{箱号}#]");
    Template t;
    // A Text parameter with its other members left empty, declared so the field has a parameter to
    // be filled from.
    t.parameters = {{QStringLiteral("箱号"), ParameterType::Text, {}, {}, {}}};
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, 80, 20, 0, b)};
    // The value "42" for 箱号 turns "C-[#{箱号}#]" into "C-42".
    const Page page = Layout(t).page({{QStringLiteral("箱号"), QStringLiteral("42")}});
    // The first part of the first drawing must be the bars primitive; get_if gives null otherwise,
    // which the next assertion catches.
    const auto* bars = std::get_if<PrimBars>(&page.drawings[0]->parts[0]);
    ASSERT_TRUE(bars);
    ASSERT_FALSE(bars->shape.texts.empty());
    // The shape's first text carries the filled value rather than the field itself.
    EXPECT_EQ(bars->shape.texts[0].text, QStringLiteral("C-42"));
}
