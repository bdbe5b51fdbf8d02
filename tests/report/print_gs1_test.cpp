// GS1 barcodes through tessmark-print: a valid element string prints and scans back as its
// elements; one that fails the GS1 check is refused naming the object and the AI, exit 2 when
// the template's own text is at fault, 1 when a value is, and nothing is left behind.
#include "print_tool.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace print_test;

namespace {

// One GS1 barcode alone on the base label (its parameters kept), so a decoder finds only it.
QByteArray gs1Template(const char* symbology, const QString& data, double width = 95,
                       double height = 30) {
    QJsonObject t = baseTemplate();
    QJsonObject label = t.value("label").toObject();
    label.insert("width", std::max(100.0, width + 10));
    t.insert("label", label);
    t.insert("objects", QJsonArray{barcodeObject("箱码", symbology, data, width, height)});
    return QJsonDocument(t).toJson();
}

const QString kCartonData = QStringLiteral("(01)06901234567892(10)[#{完整批号}#](3102)023525");
// That data filled with K2309-A1, as decoders hand it on: the batch, of variable length, ends
// in a GS (FNC1); the weight, of predefined length, needs none.
const QByteArray kCartonRead = "0106901234567892"
                               "10K2309-A1\x1d"
                               "3102023525";

struct Gs1Print {
    const char* name;
    const char* symbology;
    double width, height;
};

const Gs1Print kPrints[] = {{"Gs1_128", "gs1-128", 95, 30},
                            {"Gs1Qr", "gs1-qr", 30, 30},
                            {"Gs1DataMatrix", "gs1-datamatrix", 30, 30}};

class PrintGs1 : public PrintTool,
                 public ::testing::WithParamInterface<std::tuple<Gs1Print, int>> {};

TEST_P(PrintGs1, ScansAsItsElements) {
    const auto& [c, dpi] = GetParam();
    const QString templ =
        write("gs1.json", gs1Template(c.symbology, kCartonData, c.width, c.height));
    ASSERT_EQ(
        print(QStringList{"-o", path("gs1.png"), "--dpi", QString::number(dpi), "--verify", templ} +
              baseValues()),
        0)
        << error().toStdString();
    const bool matrix = QByteArray(c.symbology) == "gs1-datamatrix";
    const QString decoder = matrix ? QStringLiteral("dmtxread") : QStringLiteral("zbarimg");
    if (!test_support::haveTool(decoder))
        GTEST_SKIP() << decoder.toStdString() << " not installed";
    QByteArray read;
    // dmtxread drops FNC1 unless told what to write for it.
    test_support::run(decoder,
                      matrix ? QStringList{"-n", "-G", "29", path("gs1.png")}
                             : QStringList{"-q", "--raw", path("gs1.png")},
                      &read);
    if (read.endsWith('\n'))
        read.chop(1);
    if (read.startsWith('\x1d')) // the leading FNC1, as dmtxread writes it
        read.remove(0, 1);
    EXPECT_EQ(read, kCartonRead);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrintGs1,
                         ::testing::Combine(::testing::ValuesIn(kPrints),
                                            ::testing::Values(203, 300)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "At" +
                                    std::to_string(std::get<1>(info.param));
                         });

struct Gs1Refused {
    const char* name;
    const char* data; // "[#{箱号}#]" takes `value`
    const char* value;
    int exit; // 2 the template's text, 1 a value
    const char* ai;
};

void PrintTo(const Gs1Refused& c, std::ostream* os) {
    *os << c.name;
}

const Gs1Refused kRefused[] = {
    {"LiteralCheckDigit", "(00)376123450000001236(10)K1", "", 2, "(00)"},
    {"LiteralWeightOfFiveDigits", "(01)06901234567892(3102)02352", "", 2, "(3102)"},
    {"LiteralUnknownAi", "(01)06901234567892(88)K1", "", 2, "(88)"},
    {"ValueCheckDigit", "(00)[#{箱号}#](10)K1", "376123450000001236", 1, "(00)"},
    {"ValueWeightOfFiveDigits", "(01)06901234567892(3102)[#{箱号}#]", "02352", 1, "(3102)"},
    {"ValueLettersInNumericAi", "(01)06901234567892(37)[#{箱号}#]", "2A", 1, "(37)"},
    {"ValueSsccOneDigitShort", "(00+)[#{箱号}#]", "3761234500000012", 1, "(00)"},
};

class PrintGs1Refused : public PrintTool, public ::testing::WithParamInterface<Gs1Refused> {};

TEST_P(PrintGs1Refused, NamesTheObjectAndTheAi) {
    const Gs1Refused& c = GetParam();
    for (const char* symbology : {"gs1-128", "gs1-qr", "gs1-datamatrix"}) {
        SCOPED_TRACE(symbology);
        const QString templ =
            write("gs1.json", gs1Template(symbology, QString::fromUtf8(c.data), 95, 40));
        EXPECT_EQ(print(QStringList{"-o", path("gs1.png"), templ,
                                    QStringLiteral("箱号=") + QString::fromUtf8(c.value)} +
                        baseValues()),
                  c.exit)
            << error().toStdString();
        EXPECT_TRUE(error().contains(QStringLiteral("barcode \"箱码\""))) << error().toStdString();
        EXPECT_TRUE(error().contains(QStringLiteral("AI ") + c.ai)) << error().toStdString();
        EXPECT_TRUE(leftBehind().isEmpty()) << leftBehind().join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrintGs1Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

struct Gs1Pairs {
    const char* name;
    std::vector<const char*> data; // one GS1-128 each; "[#{箱号}#]" takes 箱号=023525
    int exit;
    const char* object; // the barcode named, "码1", "码2", ...
    const char* ai;
};

void PrintTo(const Gs1Pairs& c, std::ostream* os) {
    *os << c.name;
}

const Gs1Pairs kPairs[] = {
    {"WeightWithoutItem", {"(3102)023525(400)PO-1"}, 2, "码1", "(3102)"},
    {"WeightOfAValueWithoutItem", {"(400)PO-1", "(3102)[#{箱号}#]"}, 1, "码2", "(3102)"},
    {"ItemInTheOtherBarcode", {"(01)06901234567892", "(3102)[#{箱号}#]"}, 0, "", ""},
    {"ContentWithoutCount",
     {"(00)376123450000001235(02)16901234567899", "(3102)[#{箱号}#]"},
     1,
     "码1",
     "(02)"},
    {"ContentWithCountInTheOtherBarcode",
     {"(00)376123450000001235(02)16901234567899", "(37)24(3102)[#{箱号}#]"},
     0,
     "",
     ""},
};

class PrintGs1Pairs : public PrintTool, public ::testing::WithParamInterface<Gs1Pairs> {};

TEST_P(PrintGs1Pairs, HoldOverTheWholeLabel) {
    const Gs1Pairs& c = GetParam();
    QJsonObject t = baseTemplate();
    QJsonArray objects;
    for (size_t i = 0; i < c.data.size(); ++i) {
        QJsonObject b = barcodeObject(QStringLiteral("码%1").arg(i + 1), "gs1-128",
                                      QString::fromUtf8(c.data[i]), 90, 25);
        b.insert("y", 2 + 30 * int(i));
        objects.append(b);
    }
    t.insert("objects", objects);
    const QString templ = write("pairs.json", QJsonDocument(t).toJson());
    EXPECT_EQ(print(QStringList{"-o", path("pairs.png"), templ, "箱号=023525"} + baseValues()),
              c.exit)
        << error().toStdString();
    if (c.exit == 0)
        return;
    EXPECT_TRUE(error().contains(QStringLiteral("barcode \"%1\"").arg(QString::fromUtf8(c.object))))
        << error().toStdString();
    EXPECT_TRUE(error().contains(QStringLiteral("AI ") + c.ai)) << error().toStdString();
    EXPECT_TRUE(leftBehind().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, PrintGs1Pairs, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintTool, Gs1_128WiderThanGs1AllowsIsRefused) {
    // The modules grow to fill a 30 cm box, past GS1's 165 mm.
    const QString templ = write("wide.json", gs1Template("gs1-128", "(00)376123450000001235", 300));
    EXPECT_EQ(print(QStringList{"-o", path("wide.png"), templ} + baseValues()), 2);
    EXPECT_TRUE(error().contains(QStringLiteral("GS1 allows at most 165 mm")))
        << error().toStdString();
}

} // namespace
