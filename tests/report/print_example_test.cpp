// The GS1 carton-label example shipped in resources/examples prints and reads back as it is
// written, and refuses values that would make a wrong GS1 barcode.
#include "print_tool.h"

using namespace print_test;

namespace {

const QString kExample =
    QStringLiteral(TESSMARK_SOURCE_DIR "/resources/examples/gs1_carton_label.json");

QStringList cartonValues() {
    return {"完整批号=K2309-A1",   "捻向=Z",
            "GTIN=06901234567892", "筒数=24",
            "净重=23.53",          "净重码=2353",
            "生产日期=2023-09-04", "生产日期码=2023-09-04",
            "客户订单号=PO-88123", "SSCC=06901234500000012"};
}

class PrintExample : public PrintTool {};

} // namespace

TEST_F(PrintExample, Gs1CartonLabelPrintsAndReadsBack) {
    for (const char* dpi : {"203", "300"}) {
        SCOPED_TRACE(dpi);
        ASSERT_EQ(print(QStringList{kExample, "-o", path("carton.png"), "--dpi", dpi, "--verify"} +
                        cartonValues()),
                  0)
            << error().toStdString();
        EXPECT_TRUE(QFile::exists(path("carton.png")));
    }
}

struct ExampleRefusal {
    const char* name;
    const char* value;  // replaces the value of the same parameter
    const char* object; // the first barcode that holds the element
    const char* ai;
};

const ExampleRefusal kRefusals[] = {
    {"GtinCheckDigit", "GTIN=06901234567891", "GS1二维码", "(02)"},
    {"SsccOneDigitShort", "SSCC=0690123450000001", "GS1二维码", "(00)"},
    {"WeightOfSevenDigits", "净重码=1234567", "GS1二维码", "(3102)"},
    {"BatchWithAParenthesis", "完整批号=K2309(A1)", "GS1二维码", "(10)"},
};

class PrintExampleRefused : public PrintTool,
                            public ::testing::WithParamInterface<ExampleRefusal> {};

TEST_P(PrintExampleRefused, NamesTheBarcodeAndTheAi) {
    const ExampleRefusal& c = GetParam();
    QStringList values = cartonValues();
    const QString given = QString::fromUtf8(c.value);
    const QString name = given.section(u'=', 0, 0);
    values.removeIf([&](const QString& v) { return v.section(u'=', 0, 0) == name; });
    values << given;
    EXPECT_NE(print(QStringList{kExample, "-o", path("carton.png"), "--dpi", "203"} + values), 0);
    EXPECT_TRUE(error().contains(QStringLiteral("AI ") + QString::fromUtf8(c.ai)))
        << error().toStdString();
    EXPECT_TRUE(error().contains(QString::fromUtf8(c.object))) << error().toStdString();
    EXPECT_FALSE(QFile::exists(path("carton.png")));
}

INSTANTIATE_TEST_SUITE_P(Table, PrintExampleRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });
