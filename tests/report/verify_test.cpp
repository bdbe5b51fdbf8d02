// The barcode read-back check: every kind reads back at the resolutions labels are printed at,
// and a barcode that does not read as its data (covered, or carrying other data) is caught.
#include "core/layout.h"
#include "make_object.h"
#include "support.h"
#include "verify/barcode_check.h"

#include <gtest/gtest.h>
#include <string>

using namespace tessreport;

namespace {

// One read-back case: width and height of the barcode in millimetres, rotation in degrees.
struct ReadBackCase {
    const char* name;
    Symbology symbology;
    const char* data; // literal, or "[#{v}#]" filled with `value`
    const char* value;
    const char* wanted; // what the check expects a reader to return
    double width, height;
    int rotation;
};

// gtest prints a case by its name alone.
void PrintTo(const ReadBackCase& c, std::ostream* os) {
    *os << c.name;
}

// 1,500 letters of both cases and digits in no order, which no encoding mode packs tighter: a
// Data Matrix of 144 × 144 modules, the largest.
const char* const kLongText = [] {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Static, so the pointer from c_str() stays valid after the lambda returns.
    static std::string text;
    quint32 state = 1;
    while (text.size() < 1500) {
        // A linear congruential step, wrapping modulo 2^32 as unsigned arithmetic does; the fixed
        // seed gives the same text on every run.
        state = state * 1664525u + 1013904223u;
        // Takes the higher bits of the state and maps them onto the 62 letters and digits.
        text += alphabet[(state >> 16) % 62];
    }
    return text.c_str();
}();

const ReadBackCase kReadBacks[] = {
    {"Code128", Symbology::Code128, "[#{v}#]", "K2309A1-000123", "K2309A1-000123", 70, 20, 0},
    {"Code128Turned", Symbology::Code128, "[#{v}#]", "K2309A1-000123", "K2309A1-000123", 20, 70,
     90},
    {"Code128UpsideDown", Symbology::Code128, "K-[#{v}#]", "7", "K-7", 50, 15, 180},
    {"Ean13CheckDigitAdded", Symbology::Ean13, "[#{v}#]", "590123412345", "5901234123457", 45, 22,
     0},
    {"Code39", Symbology::Code39, "[#{v}#]", "K2309A1", "K2309A1", 20, 70, 270},
    {"QrChinese", Symbology::QrCode, "箱号 [#{v}#]", "K2309A1-000123", "箱号 K2309A1-000123", 25,
     25, 0},
    {"DataMatrix", Symbology::DataMatrix, "[#{v}#]", "K2309A1-000123", "K2309A1-000123", 18, 18,
     90},
    {"DataMatrixChinese", Symbology::DataMatrix, "生产日期 [#{v}#]", "K2309", "生产日期 K2309", 22,
     22, 0},
    // 144 × 144 modules, the largest symbol: libdmtx reads none of the encoder's.
    {"DataMatrixLargest", Symbology::DataMatrix, "[#{v}#]", kLongText, kLongText, 70, 70, 0},
    // GS1: compared element by element, whatever FNC1 becomes in the decoder's output. The
    // SSCC's check digit is computed; the batch, of variable length, is followed by a
    // separator, the weight of predefined length is not.
    {"Gs1_128Sscc", Symbology::Gs1_128, "(00+)[#{v}#]", "37612345000000123",
     "(00)376123450000001235", 80, 20, 0},
    {"Gs1_128Turned", Symbology::Gs1_128, "(01)06901234567892(10)[#{v}#](3102)023525", "K2309-A1",
     "(01)06901234567892(10)K2309-A1(3102)023525", 25, 95, 90},
    {"Gs1DataMatrix", Symbology::Gs1DataMatrix,
     "(01)06901234567892(10)[#{v}#](3102)023525(11)261217", "K2309-A1",
     "(01)06901234567892(10)K2309-A1(3102)023525(11)261217", 20, 20, 0},
    {"Gs1DataMatrixVariableLast", Symbology::Gs1DataMatrix, "(01)06901234567892(10)[#{v}#]",
     "K2309-A1", "(01)06901234567892(10)K2309-A1", 18, 18, 90},
    {"Gs1Qr", Symbology::Gs1QrCode, "(01)06901234567892(10)[#{v}#](400)PO-7731", "K2309-A1",
     "(01)06901234567892(10)K2309-A1(400)PO-7731", 25, 25, 0},
};

// A 110 × 110 mm label with one text parameter v and one barcode at (10, 5) mm, with the case's
// size and rotation.
Template oneBarcode(const ReadBackCase& c) {
    Template t;
    t.label.width = 110;
    t.label.height = 110;
    t.parameters.push_back(Parameter{"v", ParameterType::Text, {}, {}, {}});
    BarcodeData b;
    b.symbology = c.symbology;
    b.data = QString::fromUtf8(c.data);
    t.objects.push_back(makeObject("码", 10, 5, c.width, c.height, c.rotation, b));
    return t;
}

class ReadBack : public ::testing::TestWithParam<std::tuple<ReadBackCase, int>> {};

TEST_P(ReadBack, EveryKindReadsAsItsData) {
    const auto& [c, dpi] = GetParam();
    const Template t = oneBarcode(c);
    const Values values{{"v", QString::fromUtf8(c.value)}};
    // expectedBarcodes fills the placeholders, so its data can be compared with the case's wanted
    // string.
    const auto expected = verify::expectedBarcodes(t, values);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0].object, "码");
    EXPECT_EQ(expected[0].data, QString::fromUtf8(c.wanted));
    // The layout and the check are given the same dpi.
    const Page page = Layout(t, LayoutOptions{double(dpi)}).page(values);
    verify::BarcodeReader reader;
    const auto bad = reader.check(page, dpi, expected);
    // gtest evaluates the streamed message only when the expectation fails, so bad is dereferenced
    // only when it holds a mismatch.
    EXPECT_FALSE(bad) << bad->message().toStdString();
}

// Every case runs at 203 and 300 dpi, named like "Code128At203".
INSTANTIATE_TEST_SUITE_P(Kinds, ReadBack,
                         ::testing::Combine(::testing::ValuesIn(kReadBacks),
                                            ::testing::Values(203, 300)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "At" +
                                    std::to_string(std::get<1>(info.param));
                         });

ReadBackCase code128() {
    return kReadBacks[0];
}

TEST(ReadBackCatches, ABarcodeCoveredByAnotherObject) {
    Template t = oneBarcode(code128());
    RectangleData cover;
    cover.fill = Qt::black;
    // A black rectangle from x 40 to 55 mm lies across the barcode, which spans x 10 to 80, so the
    // reader finds nothing.
    t.objects.push_back(makeObject("色块", 40, 5, 15, 20, 0, cover));
    const Values values{{"v", "K2309A1-000123"}};
    const auto bad = verify::BarcodeReader().check(Layout(t, LayoutOptions{300}).page(values), 300,
                                                   verify::expectedBarcodes(t, values));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message(), "barcode \"码\": wanted \"K2309A1-000123\", read nothing");
}

TEST(ReadBackCatches, ABarcodeThatCarriesOtherData) {
    // As if the layout had filled in another value than the one asked for.
    const Template t = oneBarcode(code128());
    // Printed with the value ending 128 but checked against the value ending 123.
    const Page printed = Layout(t, LayoutOptions{300}).page({{"v", "K2309A1-000128"}});
    const auto bad = verify::BarcodeReader().check(
        printed, 300, verify::expectedBarcodes(t, {{"v", "K2309A1-000123"}}));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->object, "码");
    EXPECT_EQ(bad->read, QStringList{"K2309A1-000128"});
    EXPECT_EQ(bad->message(), "barcode \"码\": wanted \"K2309A1-000123\", read \"K2309A1-000128\"");
}

TEST(ReadBackCatches, AGs1BarcodeWithAnotherElementValue) {
    // Found by name; if no row matched, c would stay zero-initialised.
    ReadBackCase c{};
    for (const auto& k : kReadBacks)
        if (std::string(k.name) == "Gs1Qr")
            c = k;
    const Template t = oneBarcode(c);
    const Page printed = Layout(t, LayoutOptions{203}).page({{"v", "K2309-A2"}});
    const auto bad = verify::BarcodeReader().check(
        printed, 203, verify::expectedBarcodes(t, {{"v", "K2309-A1"}}));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->object, "码");
    EXPECT_EQ(bad->wanted, "(01)06901234567892(10)K2309-A1(400)PO-7731");
    ASSERT_EQ(bad->read.size(), 1);
    // A containment test, because how GS1 element separators come out depends on the decoder.
    EXPECT_TRUE(bad->read[0].contains("K2309-A2")) << bad->read[0].toStdString();
}

TEST(ReadBackCatches, LongDataQuotedShort) {
    // Mismatch is built from the object name, the wanted data and the strings read, here none.
    const verify::Mismatch m{"码", QString(5000, u'7'), {}};
    EXPECT_LT(m.message().size(), 150);
    EXPECT_TRUE(m.message().contains("(5000 characters)"));
}

TEST(ExpectedBarcodes, LeaveOutHiddenAndEmptyAndFormatValues) {
    Template t = oneBarcode(code128());
    t.parameters.push_back(Parameter{"n", ParameterType::Float, "#,##0.00", {}, {}});
    t.objects[0].as<BarcodeData>()->data = "[#{v}#]/[#{n}#]";
    // This barcode's data is only [#{v}#], so it is left out when v has no value.
    BarcodeData empty;
    empty.data = "[#{v}#]";
    t.objects.push_back(makeObject("空", 10, 40, 50, 15, 0, empty));
    ReportObject hidden = makeObject("隐藏", 10, 60, 50, 15, 0, BarcodeData{});
    hidden.visible = false;
    t.objects.push_back(hidden);
    const auto withValue = verify::expectedBarcodes(t, {{"v", "A"}, {"n", "1234.5"}});
    ASSERT_EQ(withValue.size(), 2u);
    // The Float parameter is formatted by its pattern before it goes into the barcode data.
    EXPECT_EQ(withValue[0].data, "A/1,234.50");
    // The box is the object's x, y, width and height in millimetres.
    EXPECT_EQ(withValue[0].box, QRectF(10, 5, 70, 20));
    // Without values, 码 still prints "/", while 空 is empty and the hidden barcode never counts.
    EXPECT_EQ(verify::expectedBarcodes(t, {}).size(), 1u); // "/" alone still prints
}

} // namespace
