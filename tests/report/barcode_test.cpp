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

void PrintTo(const BarcodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Barcodes : public ::testing::TestWithParam<std::tuple<BarcodeCase, int>> {};

TEST_P(Barcodes, DecodeToTheirDataWithModulesOnWholeDots) {
    const auto& [c, dpi] = GetParam();
    const bool dm = c.symbology == Symbology::DataMatrix;
    const QString tool = dm ? QStringLiteral("dmtxread") : QStringLiteral("zbarimg");
    BarcodeData b;
    b.symbology = c.symbology;
    b.data = QString::fromUtf8(c.data);
    const double dpmm = dpi / 25.4;
    const BarcodeShape shape = layoutBarcode(b, b.data, QSizeF(c.width, c.height), dpmm);
    const double dots = shape.moduleMm * dpmm;
    EXPECT_NEAR(dots, std::round(dots), 1e-6);
    EXPECT_GE(std::round(dots), 1);
    EXPECT_LE(shape.size.width(), c.width + 1e-6);
    // The quiet zone is kept: no bar in the first modules of the symbol.
    double firstBar = 1e9;
    for (const auto& r : shape.bars)
        firstBar = std::min(firstBar, r.x());
    const double symbolLeft = (c.width - shape.size.width()) / 2;
    EXPECT_GE(firstBar - symbolLeft, c.quietModules * shape.moduleMm - 1 / dpmm);

    if (!test_support::haveTool(tool))
        GTEST_SKIP() << tool.toStdString() << " not installed";
    Template t;
    t.label.width = c.width + 10;
    t.label.height = c.height + 10;
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, c.width, c.height, 0, b)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(savePng(Layout(t, LayoutOptions{double(dpi)}).page({}), dpi, path));
    EXPECT_EQ(test_support::decodeBarcode(path, dm), QString::fromUtf8(c.decoded));
}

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
    b.data = QStringLiteral("ROT-90");
    Template t;
    t.label.width = 40;
    t.label.height = 70;
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, 25, 60, 90, b)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rot.png"));
    ASSERT_TRUE(savePng(Layout(t, LayoutOptions{300}).page({}), 300, path));
    EXPECT_EQ(test_support::decodeBarcode(path, false), QStringLiteral("ROT-90"));
}

TEST(Barcodes, DataTheSymbologyCannotHoldIsAnError) {
    BarcodeData b;
    b.symbology = Symbology::Ean13;
    EXPECT_THROW(layoutBarcode(b, QStringLiteral("ABC"), QSizeF(40, 20), 300 / 25.4), ValueError);
    b.symbology = Symbology::Code39;
    EXPECT_THROW(layoutBarcode(b, QStringLiteral("小写"), QSizeF(40, 20), 300 / 25.4), ValueError);
}

TEST(Barcodes, FieldsInBarcodeDataAreFilled) {
    BarcodeData b;
    b.data = QStringLiteral("C-[#{箱号}#]");
    Template t;
    t.parameters = {{QStringLiteral("箱号"), ParameterType::Text, {}, {}, {}}};
    t.objects = {makeObject(QStringLiteral("code"), 5, 5, 80, 20, 0, b)};
    const Page page = Layout(t).page({{QStringLiteral("箱号"), QStringLiteral("42")}});
    const auto* bars = std::get_if<PrimBars>(&page.drawings[0]->parts[0]);
    ASSERT_TRUE(bars);
    ASSERT_FALSE(bars->shape.texts.empty());
    EXPECT_EQ(bars->shape.texts[0].text, QStringLiteral("C-42"));
}
