// Everything tessmark-print refuses: the exit status says whose fault (1 a value, row or
// barcode; 2 the command line, the template or the rows file's header), the message names the
// row, the object and the reason, and nothing is left in the output folder.
#include "print_tool.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <functional>

using namespace print_test;

namespace {

// --- templates that hold what cannot be printed -------------------------------------------

QByteArray literalBarcode(const char* symbology, const QString& data, double size = 60) {
    // Wraps one barcode object whose data is literal template text, square because the same size
    // is passed for width and height. A fault in literal data belongs to the template, so every
    // row built with it expects exit 2.
    return withObject(barcodeObject("测试码", symbology, data, size, size));
}

// Embeds the bytes as base64 under whatever format is declared, so the format label and the real
// bytes can disagree, as in PngLabelledSvg, where PNG bytes are labelled svg.
QByteArray imageTemplate(const char* format, const QByteArray& bytes) {
    return withObject({{"kind", "image"},
                       {"name", "图片"},
                       {"format", format},
                       {"data", QString::fromLatin1(bytes.toBase64())},
                       {"x", 70},
                       {"y", 50},
                       {"width", 20},
                       {"height", 15}});
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, the checksum PNG puts after each chunk.
// A correct checksum keeps the hand-built images well-formed in every respect but the size each
// case is about.
quint32 crc32(const QByteArray& bytes) {
    // Starts from all ones and inverts at the end, the usual conditioning; for empty input the
    // result is therefore 0. The mask 0u - (c & 1u) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is applied without a branch.
    quint32 c = 0xFFFFFFFF;
    for (const char b : bytes) {
        // The uchar cast keeps a negative char from sign-extending into the upper 24 bits; only
        // the low eight bits take the byte.
        c ^= uchar(b);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes v most significant byte first, the order PNG uses for lengths, sizes and checksums; 30000
// becomes 00 00 75 30.
QByteArray bigEndian(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& body) {
    // The length counts only the body, while the checksum covers type and body. An empty IEND is
    // therefore 00 00 00 00, then IEND, then the checksum of those four type bytes.
    return bigEndian(quint32(body.size())) + type + body + bigEndian(crc32(type + body));
}

// A black-and-white PNG whose header says width x height. With `allRows` its data really holds
// every row (all zero, so it compresses to almost nothing: a decompression bomb); without,
// only the header is that large.
QByteArray pngOfSize(quint32 width, quint32 height, bool allRows) {
    // Width and height come first, then the five bytes that make the 1-bit image the comment above
    // describes.
    const QByteArray header =
        bigEndian(width) + bigEndian(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // One filter byte per row plus one bit per pixel rounded up to whole bytes: width 30000 gives
    // 1 + 30007/8 = 1 + 3750 = 3751 bytes.
    const qsizetype rowBytes = 1 + (qsizetype(width) + 7) / 8;
    // With allRows, 30000 rows of 3751 zero bytes come to 112,530,000 bytes, squeezed at the
    // fastest level. Without it only a single row is compressed, so the data ends far short of
    // what the header promises; for width 65536 that row is 8193 bytes.
    const QByteArray zlib = qCompress(QByteArray(allRows ? rowBytes * height : rowBytes, '\0'), 1)
                                .mid(4); // qCompress puts the length before the zlib stream
    // Signature, IHDR, one IDAT and an empty IEND: the fewest chunks a PNG needs, each checksummed
    // by pngChunk.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

// A valid 40 x 30 solid-colour PNG encoded by Qt in memory. The truncation and wrong-label cases
// start from it, so the only fault is the one each of them adds.
QByteArray smallPng() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    // QBuffer appends straight into bytes, so the image never goes through a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Deterministic noise: a linear congruential generator with a fixed seed, so every run feeds the
// same 2000 bytes in place of an image.
QByteArray randomBytes() {
    QByteArray bytes;
    quint32 x = 12345;
    for (int i = 0; i < 2000; ++i) {
        // The multiplier and increment are the well-known C library example constants; x is
        // unsigned, so the arithmetic wraps modulo 2^32.
        x = x * 1103515245u + 12345u;
        // Only the top eight bits are kept, because the low bits of such a generator repeat with
        // short periods; the lowest one just alternates.
        bytes += char(x >> 24);
    }
    return bytes;
}

// Base template with only the label's width and height replaced. The label object is copied,
// changed and put back, so its other keys stay as they were.
QByteArray withLabelSize(double width, double height) {
    QJsonObject t = baseTemplate();
    QJsonObject label = t.value("label").toObject();
    label.insert("width", width);
    label.insert("height", height);
    t.insert("label", label);
    return QJsonDocument(t).toJson();
}

QByteArray withVersion(int version) {
    QJsonObject t = baseTemplate();
    // Only the version changes, so the version alone is what the tool can refuse; 999 makes the
    // NewerFormatVersion case.
    t.insert("version", version);
    return QJsonDocument(t).toJson();
}

// Starts from the packaged label's own bytes, because serialising through QJsonDocument would
// produce valid UTF-8 again.
QByteArray withInvalidUtf8() {
    QByteArray bytes = test_support::packLabelBytes();
    // 0xFF and 0xFE never occur anywhere in UTF-8, so every occurrence of the title becomes
    // undecodable while the rest of the file is untouched.
    bytes.replace("成品包装标签", "成品\xFF\xFE包装标签");
    return bytes;
}

// A black block over the middle of the carton-number barcode.
QByteArray withBarcodeCovered() {
    // Drawn as an extra object with a black fill. The four covered-barcode rows pair it with
    // --verify, with a PNG batch under --verify, or with ZPL and TSPL output, where the barcode is
    // read back.
    return withObject({{"kind", "rectangle"},
                       {"name", "色块"},
                       {"fill", "#000000"},
                       {"x", 40},
                       {"y", 44},
                       {"width", 12},
                       {"height", 25}});
}

// The base template's compact text with `from` replaced once by `to`: damaged as a hand edit
// or another program would leave it.
QByteArray damaged(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
    QByteArray t = text;
    const qsizetype at = t.indexOf(from);
    // A missing `from` fails the test and shows the searched text. The unchanged text is still
    // returned, so the rest of the case runs.
    EXPECT_GE(at, 0) << from.toStdString();
    // Only the first match is replaced, at its byte offset, so a key that occurs in several
    // objects is damaged in the first one alone.
    return at < 0 ? t : t.replace(at, from.size(), to);
}
QByteArray damagedBase(const QByteArray& from, const QByteArray& to) {
    // Compact form is needed: indented output puts a space after each colon, and search strings
    // such as "symbology":"code128" have none.
    return damaged(QJsonDocument(baseTemplate()).toJson(QJsonDocument::Compact), from, to);
}

// Removes the objects array and puts the given value back under key. Undefined leaves no objects
// at all, an empty array leaves an empty list, and another key leaves the objects under a wrong
// name.
QByteArray withObjects(const QJsonValue& objects, const char* key = "objects") {
    QJsonObject t = baseTemplate();
    t.remove("objects");
    // The check is isUndefined, not isNull: a null value would still be inserted under key.
    if (!objects.isUndefined())
        t.insert(key, objects);
    return QJsonDocument(t).toJson();
}

// Copies each object with visible set to false, keeping order and every other key, so only
// visibility makes the label blank.
QByteArray everyObjectHidden() {
    QJsonObject t = baseTemplate();
    QJsonArray objects;
    for (const auto& o : t.value("objects").toArray()) {
        QJsonObject hidden = o.toObject();
        // insert overwrites an existing visible key, so objects already shown become hidden and
        // hidden ones stay hidden.
        hidden.insert("visible", false);
        objects.append(hidden);
    }
    t.insert("objects", objects);
    return QJsonDocument(t).toJson();
}

// A text object at a fixed place, used where a field-mark fault has to sit in text rather than in
// barcode data.
QByteArray textObject(const QString& text) {
    return withObject({{"kind", "text"},
                       {"name", "测试文本"},
                       {"text", text},
                       {"x", 70},
                       {"y", 50},
                       {"width", 20},
                       {"height", 8}});
}

// --- the table --------------------------------------------------------------------------------

struct Refusal {
    // Used as the gtest parameter name and by PrintTo, so within one group it must be unique and
    // made only of letters and digits.
    const char* name;
    // Called once per run, so each template is built afresh when its case runs.
    std::function<QByteArray()> templ; // null: the base template
    // Placed right after -o and before --rows and the template.
    QStringList options;
    // Name=value arguments, placed after the template.
    QStringList values;
    // 1 for a value, row or barcode; 2 for the command line, the template or the rows file's
    // header.
    int exitCode;
    QStringList fragments; // each must be in the message (case does not matter)
    // Resolved under the test folder. Its extension picks the output kind (pdf, png, zpl, tspl, or
    // an unknown one), and a missing subfolder makes it unwritable.
    const char* output = "out.pdf";
    QByteArray rows = {}; // with rowsFile: the rows file given with --rows
    // Null means no --rows is passed and rows is ignored. Otherwise its extension, .csv or .jsonl,
    // decides how the rows are read, which DelimiterForJsonLines relies on.
    const char* rowsFile = nullptr;
};

// gtest calls this to show the parameter in failure output; without it the whole struct,
// std::function included, would be dumped as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

// The tool harness combined with the table of Refusal values; each INSTANTIATE below adds one
// named group of rows to the same test body.
class PrintRefuses : public PrintTool, public ::testing::WithParamInterface<Refusal> {};

// Every row of every group runs through here: build the command line, run the tool once, then
// check the status, each fragment, the length of the message and the output folder.
TEST_P(PrintRefuses, WithItsReasonAndLeavesNothing) {
    const Refusal& r = GetParam();
    // Output comes first and is passed as given, so a missing subfolder reaches the tool
    // unchanged.
    QStringList args = {"-o", path(QString::fromUtf8(r.output))};
    args += r.options;
    if (r.rowsFile)
        args << "--rows" << write(QString::fromUtf8(r.rowsFile), r.rows);
    // The template is a positional argument after the options and --rows; a row without templ gets
    // the packaged label instead.
    args << (r.templ ? write("template.json", r.templ()) : test_support::packLabelPath());
    // Values come last, after the template path.
    args += r.values;
    // The tool's stderr is printed with any failure, so a wrong status shows the tool's own
    // reason.
    EXPECT_EQ(print(args), r.exitCode) << error().toStdString();
    // Each fragment is matched on its own and case-insensitively, so their order in the message is
    // not checked.
    for (const auto& f : r.fragments)
        EXPECT_TRUE(error().contains(f, Qt::CaseInsensitive))
            << "wanted \"" << f.toStdString() << "\" in: " << error().toStdString();
    // A refused value is quoted short, never echoed whole.
    EXPECT_LT(err.size(), 1000) << error().toStdString();
    // Guards against an uncaught exception, whose runtime abort message starts this way, passing
    // as a refusal that happens to have the right status.
    EXPECT_FALSE(error().contains("terminate called"));
    // Nothing may remain: even a batch refused at row 3, after rows 1 and 2 were fine, leaves no
    // file.
    EXPECT_EQ(leftBehind(), QStringList());
}

// Puts the carton number in front of the base values; appending another 箱号 later makes the
// NameGivenTwice case.
QStringList carton(const QString& number) {
    return QStringList{"箱号=" + number} + baseValues();
}

// Barcode data written literally in the template is checked before any value is filled in, so
// every row is the template's fault (exit 2) and names 测试码. They cover a wrong EAN-13 check digit,
// letters and length, characters outside Code 39 and Code 128, and data too long for the symbology
// or, in QrTooDenseForItsBox, for a 20-unit square.
INSTANTIATE_TEST_SUITE_P(
    LiteralBarcodes, PrintRefuses,
    ::testing::Values(Refusal{"Ean13WrongCheckDigit",
                              [] { return literalBarcode("ean13", "4006381333932"); },
                              {},
                              {},
                              2,
                              {"测试码", "check digit"}},
                      Refusal{"Ean13Letters",
                              [] { return literalBarcode("ean13", "40063813339AB"); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Ean13FourteenDigits",
                              [] { return literalBarcode("ean13", "40063813339310"); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Code39Chinese",
                              [] { return literalBarcode("code39", "中文"); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Code39Asterisk",
                              [] { return literalBarcode("code39", "A*B"); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Code39TwoHundred",
                              [] { return literalBarcode("code39", QString(200, u'A'), 90); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Code128ThreeHundred",
                              [] { return literalBarcode("code128", QString(300, u'A'), 90); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Code128Chinese",
                              [] { return literalBarcode("code128", "箱号中文"); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"QrFiveThousandCharacters",
                              [] { return literalBarcode("qrcode", QString(5000, u'a')); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"Qr7090Digits",
                              [] { return literalBarcode("qrcode", QString(7090, u'7')); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"QrTooDenseForItsBox",
                              [] { return literalBarcode("qrcode", QString(2900, u'a'), 20); },
                              {},
                              {},
                              2,
                              {"测试码"}},
                      Refusal{"DataMatrixFiveThousandCharacters",
                              [] { return literalBarcode("datamatrix", QString(5000, u'a')); },
                              {},
                              {},
                              2,
                              {"测试码"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults in values and rows, exit 1. Row numbers count data rows only: kHeader, one good row and a
// bad one gives "row 2", as does the second line of a JSON-lines file. The last four rows show
// read-back: under --verify for PDF and PNG, and without being asked for ZPL and TSPL.
INSTANTIATE_TEST_SUITE_P(
    Values, PrintRefuses,
    ::testing::Values(Refusal{"Code128ChineseValue",
                              {},
                              {},
                              carton("K2309A1-中文"),
                              1,
                              {"箱号条码", "\"中\" U+4E2D at character 9"}},
                      Refusal{"Code128ChineseInARow",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: ", "箱号条码"},
                              "out.pdf",
                              kHeader + csvRow(1) + "K,A,K-A,Z,箱号中文,24,1,25,2023-09-04\n",
                              "rows.csv"},
                      Refusal{"HundredKilobyteValueQuotedShort",
                              {},
                              {},
                              QStringList{"净重=" + QString(100000, u'x')} + carton("K-1").mid(2),
                              1,
                              {"净重", "100000 characters"}},
                      Refusal{"ValueOfWrongType",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: text \"净重\": 净重: \"abc\""},
                              "out.pdf",
                              kHeader + csvRow(1) + "K,A,K-A,Z,C-2,24,abc,25,2023-09-04\n",
                              "rows.csv"},
                      Refusal{"DateThatIsNoDate",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: text \"生产日期\": 生产日期"},
                              "out.pdf",
                              kHeader + csvRow(1) + "K,A,K-A,Z,C-2,24,1,25,2023-02-30\n",
                              "rows.csv"},
                      Refusal{"TooFewColumns",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: 3 values for 9 columns"},
                              "out.pdf",
                              kHeader + csvRow(1) + "K,A,K-A\n",
                              "rows.csv"},
                      Refusal{"UnclosedQuote",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: a quoted field"},
                              "out.pdf",
                              kHeader + csvRow(1) + "K,\"A,K-A,Z,C-2,24,1,25,2023-09-04\n",
                              "rows.csv"},
                      Refusal{"JsonKeyThatIsNoParameter",
                              {},
                              {},
                              {},
                              1,
                              {"row 2: \"箱 号\" is not a parameter of the template"},
                              "out.pdf",
                              "{\"箱号\":\"A-1\"}\n{\"箱 号\":\"A-2\"}\n",
                              "rows.jsonl"},
                      // Each would print as U+FFFD, or a NUL inside the text.
                      Refusal{"LoneLowSurrogateInAJsonLine",
                              {},
                              {"--verify"},
                              baseValues(),
                              1,
                              {"row 2: the value of \"箱号\" holds a lone surrogate (\\udc00)"},
                              "out.pdf",
                              "{\"箱号\":\"A-1\"}\n{\"箱号\":\"A\\udc00B\"}\n",
                              "rows.jsonl"},
                      Refusal{"LoneHighSurrogateInAJsonLine",
                              {},
                              {},
                              baseValues(),
                              1,
                              {"row 1: not JSON: a lone surrogate (\\ud800)"},
                              "out.pdf",
                              "{\"箱号\":\"A\\ud800B\"}\n",
                              "rows.jsonl"},
                      Refusal{"RawNulInAJsonLine",
                              {},
                              {},
                              baseValues(),
                              1,
                              {"row 1: not JSON: a NUL character"},
                              "out.pdf",
                              QByteArray("{\"箱号\":\"A") + '\0' + "B\"}\n",
                              "rows.jsonl"},
                      Refusal{"BadRowThreeOfAPngBatch",
                              {},
                              {},
                              {},
                              1,
                              {"row 3: text \"净重\""},
                              "out.png",
                              kHeader + csvRow(1) + csvRow(2) + csvRow(3, "x") + csvRow(4),
                              "rows.csv"},
                      Refusal{
                          "NoRows", {}, {}, {}, 1, {"has no rows"}, "out.pdf", kHeader, "rows.csv"},
                      Refusal{"VerifiedBarcodeCoveredByABlock",
                              withBarcodeCovered,
                              {"--verify"},
                              carton("K2309A1-000123"),
                              1,
                              {"barcode \"箱号条码\": wanted \"K2309A1-000123\", read nothing"}},
                      // A PNG's own 1-bit raster is what is read back.
                      Refusal{"VerifiedBarcodeCoveredByABlockInAPngBatch",
                              withBarcodeCovered,
                              {"--verify", "--dpi", "203"},
                              {},
                              1,
                              {"row 1: barcode \"箱号条码\": wanted \"K2309A1-000001\", read "
                               "nothing"},
                              "out.png",
                              kHeader + csvRow(1) + csvRow(2),
                              "rows.csv"},
                      // A label printer's dots are read back without being asked.
                      Refusal{"ZplBarcodeCoveredByABlock",
                              withBarcodeCovered,
                              {"--dpi", "203"},
                              carton("K2309A1-000123"),
                              1,
                              {"barcode \"箱号条码\": wanted \"K2309A1-000123\", read nothing"},
                              "out.zpl"},
                      Refusal{"TsplBarcodeCoveredByABlockInABatch",
                              withBarcodeCovered,
                              {"--dpi", "300"},
                              {},
                              1,
                              {"row 1: barcode \"箱号条码\": wanted \"K2309A1-000002\", read "
                               "nothing"},
                              "out.tspl",
                              kHeader + csvRow(2) + csvRow(3),
                              "rows.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// A character a value brings is named by its place in the filled-in data (literal parts and
// earlier values counted), never by its place in the value alone.
QByteArray code128(const char* data) {
    // Code 128 with literal data, used to put a value after literal text or after another value.
    return literalBarcode("code128", QString::fromUtf8(data));
}

// The base template's values with an extension code the base template prints as text only.
QStringList extension(const QString& code) {
    // Base values with 箱号=K-1. The whole 批号扩展码 entry is swapped, because the anchored pattern with
    // .* matches the entire string.
    QStringList values = carton("K-1");
    values.replaceInStrings(QRegularExpression("^批号扩展码=.*"), "批号扩展码=" + code);
    return values;
}

// A character from a value is counted in the filled-in data: P-[#{批号扩展码}#]-Z with 批号扩展码=A中 fills
// to P-A中-Z, where 中 is character 4 (P, -, A, 中). In the second row the 批号主体 value and the dash
// come first, so 中 lands at 8. The exit is 1 because the value, not the template, brings the
// character.
INSTANTIATE_TEST_SUITE_P(
    ValuePositions, PrintRefuses,
    ::testing::Values(Refusal{"Code128ValueAfterALiteral",
                              [] { return code128("P-[#{批号扩展码}#]-Z"); },
                              {},
                              extension("A中"),
                              1,
                              {"测试码", "\"中\" U+4E2D at character 4"}},
                      Refusal{"Code128ValueAfterAnotherValue",
                              [] { return code128("[#{批号主体}#]-[#{批号扩展码}#]"); },
                              {},
                              extension("A中"),
                              1,
                              {"测试码", "\"中\" U+4E2D at character 8"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Template and image faults, exit 2, each naming the label size or the object 图片. The bomb's
// header claims 30000 x 30000 pixels backed by 112,530,000 zero bytes. The last header claims
// 65536 x 32768 = 2^31 pixels, one more than the largest signed 32-bit int, with data for a single
// row.
INSTANTIATE_TEST_SUITE_P(
    TemplatesAndImages, PrintRefuses,
    ::testing::Values(Refusal{"HugeLabelToPng",
                              [] { return withLabelSize(10000, 10000); },
                              {"--dpi", "300"},
                              carton("K-1"),
                              2,
                              {"10000"},
                              "out.png"},
                      Refusal{"InvalidUtf8", withInvalidUtf8, {}, carton("K-1"), 2, {"UTF-8"}},
                      Refusal{"NewerFormatVersion",
                              [] { return withVersion(999); },
                              {},
                              carton("K-1"),
                              2,
                              {"newer version"}},
                      Refusal{"TruncatedPng",
                              [] { return imageTemplate("png", smallPng().left(60)); },
                              {},
                              carton("K-1"),
                              2,
                              {"图片"}},
                      Refusal{"RandomBytesAsPng",
                              [] { return imageTemplate("png", randomBytes()); },
                              {},
                              carton("K-1"),
                              2,
                              {"图片"}},
                      Refusal{"PngLabelledSvg",
                              [] { return imageTemplate("svg", smallPng()); },
                              {},
                              carton("K-1"),
                              2,
                              {"图片"}},
                      Refusal{"DecompressionBomb",
                              [] { return imageTemplate("png", pngOfSize(30000, 30000, true)); },
                              {},
                              carton("K-1"),
                              2,
                              {"图片"}},
                      Refusal{"TwoToThe31PixelsHeader",
                              [] { return imageTemplate("png", pngOfSize(65536, 32768, false)); },
                              {},
                              carton("K-1"),
                              2,
                              {"图片"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Templates damaged by hand or by another program: refused as what is wrong with them, never
// printed blank or as something else.
INSTANTIATE_TEST_SUITE_P(
    DamagedTemplates, PrintRefuses,
    ::testing::Values(
        Refusal{"NoObjects",
                [] { return withObjects(QJsonValue::Undefined); },
                {},
                carton("K-1"),
                2,
                {"nothing to print (no objects)"}},
        Refusal{"EmptyObjects",
                [] { return withObjects(QJsonArray()); },
                {},
                carton("K-1"),
                2,
                {"nothing to print (no objects)"}},
        Refusal{"ObjectsMisspelled",
                [] { return withObjects(baseTemplate().value("objects"), "Objects"); },
                {},
                carton("K-1"),
                2,
                {"nothing to print", "under \"Objects\"", "the key is \"objects\""}},
        Refusal{"EveryObjectHidden",
                everyObjectHidden,
                {},
                carton("K-1"),
                2,
                {"every object is hidden"},
                "out.png"},
        Refusal{"BarcodeFieldWithABlank",
                [] { return literalBarcode("code128", "[#{箱号 }#]"); },
                {},
                carton("K-1"),
                2,
                {"测试码", "the field \"[#{箱号 }#]\" at character 1 names no parameter",
                 "the parameter is \"箱号\", without the blanks"}},
        Refusal{"TextFieldOfNoParameter",
                [] { return textObject("批号 [#{批次}#]"); },
                {},
                carton("K-1"),
                2,
                {"测试文本", "\"[#{批次}#]\" at character 4 names no parameter"}},
        Refusal{"NestedFieldMarks",
                [] { return literalBarcode("code128", "[#{[#{箱号}#]}#]"); },
                {},
                carton("K-1"),
                2,
                {"测试码", "field marks are nested", "character 4", "character 1"}},
        Refusal{"UnclosedFieldMark",
                [] { return literalBarcode("code128", "[#{箱号"); },
                {},
                carton("K-1"),
                2,
                {"测试码", "\"[#{\" at character 1 is not closed"}},
        Refusal{"UnclosedFieldMarkInAText",
                [] { return textObject("箱号：[#{箱号"); },
                {},
                carton("K-1"),
                2,
                {"测试文本", "at character 4 is not closed"}},
        // Code 39 would have printed: the last of two keys won.
        Refusal{"SymbologyTwice",
                [] {
                    // The same key twice in one object; the message names the key and the object's
                    // path in the document.
                    return damagedBase("\"symbology\":\"code128\"",
                                       "\"symbology\":\"code128\",\"symbology\":\"code39\"");
                },
                {},
                carton("K-1"),
                2,
                {"the key \"symbology\" is given twice in objects[27]"}},
        Refusal{"LabelKeyTwice",
                [] { return damagedBase("\"label\":{", "\"label\":{\"height\":10,"); },
                {},
                carton("K-1"),
                2,
                {"the key \"height\" is given twice in label"}},
        Refusal{"TopLevelKeyTwice",
                [] { return damagedBase("\"version\":1", "\"version\":1,\"version\":1"); },
                {},
                carton("K-1"),
                2,
                {"the key \"version\" is given twice in document"}},
        Refusal{"KeyTwiceInAParameter",
                [] {
                    // A second name, 净重, right after 箱号, so which parameter this is depends on
                    // which key a reader keeps.
                    return damagedBase("\"name\":\"箱号\",\"sample\"",
                                       "\"name\":\"箱号\",\"name\":\"净重\",\"sample\"");
                },
                {},
                carton("K-1"),
                2,
                {"the key \"name\" is given twice in parameters[4]"}},
        Refusal{"RawNulInAString",
                [] { return damagedBase("成品包装标签", QByteArray("成品") + '\0' + "标签"); },
                {},
                carton("K-1"),
                2,
                {"NUL character"}},
        Refusal{"RawControlCharacterInAString",
                [] { return damagedBase("成品包装标签", "成品\x01标签"); },
                {},
                carton("K-1"),
                2,
                {"control character (byte 0x01)"}},
        Refusal{"HundredKilobyteColourQuotedShort",
                [] {
                    // Every one of the 100000 f's is a valid hex digit; only the length is wrong,
                    // and the message gives the length instead of the text.
                    return damagedBase("\"color\":\"#000000\"",
                                       "\"color\":\"" + QByteArray(100000, 'f') + "\"");
                },
                {},
                carton("K-1"),
                2,
                {"is not a colour", "(100000 characters)"}},
        Refusal{"HundredKilobyteSymbologyQuotedShort",
                [] { return literalBarcode(QByteArray(100000, 'q').constData(), "1"); },
                {},
                carton("K-1"),
                2,
                {"symbology has an unknown value", "(100000 characters)"}},
        // Named by its place in the data as written, not in the literal part alone.
        Refusal{"Code128LiteralAfterAField",
                [] { return literalBarcode("code128", "[#{箱号}#]-号"); },
                {},
                carton("K-1"),
                2,
                {"\"号\" U+53F7 at character 10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters no font has, and colours a label printer prints no dots of. A colour is the
// template's own (exit 2); a PDF shows it (print_test: LightColoursShowWhereTheyCan).
QByteArray withText(const QString& name, const QString& text, const char* color = "#000000") {
    // Text object with an explicit colour at size 12 near the label's top, used for missing glyphs
    // and for colours too light for dots.
    return withObject({{"kind", "text"},
                       {"name", name},
                       {"text", text},
                       {"color", color},
                       {"size", 12},
                       {"x", 60},
                       {"y", 2},
                       {"width", 38},
                       {"height", 8}});
}

// Code 128 bars 40 by 20 in light grey, moved to 55,46; label-printer output and --verify both
// refuse them.
QByteArray withLightBars() {
    QJsonObject b = barcodeObject("浅码", "code128", "K-1", 40, 20);
    b.insert("color", "#a0a0a0");
    b.insert("x", 55);
    b.insert("y", 46);
    return withObject(b);
}

// Glyphs no font has, and colours too light for a label printer. A glyph in the template or a
// light colour is the template's fault (exit 2); the emoji comes from a value (exit 1). Each
// missing character is named by its code point: 𠀀 is U+20000 and 𪚥 is U+2A6A5.
INSTANTIATE_TEST_SUITE_P(
    GlyphsAndColours, PrintRefuses,
    ::testing::Values(Refusal{"CjkExtensionBInTheTemplate",
                              [] { return withText("品名", QString::fromUtf8("𠀀𪚥")); },
                              {},
                              carton("K-1"),
                              2,
                              {"text \"品名\"", "U+20000", "U+2A6A5", "\"Noto Sans CJK SC\""}},
                      Refusal{"EmojiInAValue",
                              {},
                              {},
                              QStringList{"箱号=K-1", "净重=1", "毛重=2", "筒数=3",
                                          "生产日期=2023-09-04", "批号主体=K", "批号扩展码=A",
                                          "捻向=Z", QString::fromUtf8("完整批号=K2309📦")},
                              1,
                              {"text \"完整批号\"", "U+1F4E6"}},
                      Refusal{"LightTextToZpl",
                              [] { return withText("浅字", "浅色", "#a0a0a0"); },
                              {"--dpi", "203"},
                              carton("K-1"),
                              2,
                              {"text \"浅字\"", "颜色太浅，标签打印机打不出", "#a0a0a0"},
                              "out.zpl"},
                      Refusal{"LightTextToTspl",
                              [] { return withText("浅字", "浅色", "#c8c8c8"); },
                              {"--dpi", "300"},
                              carton("K-1"),
                              2,
                              {"颜色太浅，标签打印机打不出", "#c8c8c8"},
                              "out.tspl"},
                      Refusal{"LightBarsToZpl",
                              withLightBars,
                              {"--dpi", "203"},
                              carton("K-1"),
                              2,
                              {"barcode \"浅码\"", "颜色太浅，标签打印机打不出"},
                              "out.zpl"},
                      Refusal{"LightBarsReadBack",
                              withLightBars,
                              {"--verify"},
                              carton("K-1"),
                              2,
                              {"barcode \"浅码\"", "颜色太浅，标签打印机打不出"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Command-line and header faults, exit 2, except an unwritable output, which is 1. --dpi refuses
// nan, inf, 1e999 (beyond any double) and values outside 50 to 4800. Header faults count as 2
// although they sit in the rows file, since they stop every row.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PrintRefuses,
    ::testing::Values(
        Refusal{"DpiNan", {}, {"--dpi", "nan"}, carton("K-1"), 2, {"--dpi \"nan\""}, "out.png"},
        Refusal{"DpiInfinite", {}, {"--dpi", "inf"}, carton("K-1"), 2, {"--dpi \"inf\""}},
        Refusal{"DpiOverflowing", {}, {"--dpi", "1e999"}, carton("K-1"), 2, {"--dpi \"1e999\""}},
        Refusal{"DpiTooLow", {}, {"--dpi", "10"}, carton("K-1"), 2, {"from 50 to 4800"}},
        Refusal{"UnknownOption", {}, {"--frobnicate"}, carton("K-1"), 2, {"frobnicate"}},
        Refusal{"NameThatIsNoParameter",
                {},
                {},
                carton("K-1") << "箱 号=1",
                2,
                {"\"箱 号\" is not a parameter of the template"}},
        Refusal{
            "NameGivenTwice", {}, {}, carton("K-1") << "箱号=K-2", 2, {"\"箱号\" is given twice"}},
        Refusal{"DelimiterOfTwoCharacters",
                {},
                {"--delimiter", ";;"},
                {},
                2,
                {"--delimiter"},
                "out.pdf",
                kHeader + csvRow(1),
                "rows.csv"},
        Refusal{"DelimiterForJsonLines",
                {},
                {"--delimiter", ";"},
                {},
                2,
                {"--delimiter is for a CSV"},
                "out.pdf",
                "{\"箱号\":\"A\"}\n",
                "rows.jsonl"},
        Refusal{"HeaderColumnTwice",
                {},
                {},
                {},
                2,
                {"column \"箱号\" appears twice"},
                "out.pdf",
                "箱号,净重,箱号\nA,1,B\n",
                "rows.csv"},
        Refusal{"HeaderColumnThatIsNoParameter",
                {},
                {},
                {},
                2,
                {"column 2 \"毛 重\" is not a parameter of the template"},
                "out.pdf",
                "箱号,毛 重\nA,1\n",
                "rows.csv"},
        Refusal{"DelimiterThatCannotBeTold",
                {},
                {},
                {},
                2,
                {"give --delimiter"},
                "out.pdf",
                "箱号,净重;毛重\nA,1;2\n",
                "rows.csv"},
        // An output that cannot be written is status 1, as the README says, whenever it fails.
        Refusal{
            "OutputFolderMissing", {}, {}, carton("K-1"), 1, {"cannot write"}, "missing/out.pdf"},
        Refusal{"PngOutputFolderMissing",
                {},
                {},
                carton("K-1"),
                1,
                {"cannot write"},
                "missing/out.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call runs the tool once and expects status 2 with its reason; these fail before any label
// is made.
TEST_F(PrintTool, TemplateThatCannotBeReadIsUsageError) {
    // none.csv does not exist; the message must carry its full path.
    EXPECT_EQ(
        print({"-o", path("x.pdf"), "--rows", path("none.csv"), test_support::packLabelPath()}), 2);
    EXPECT_TRUE(error().contains("cannot open rows file " + path("none.csv")))
        << error().toStdString();

    // A template with a format key but no version; the message names the missing member as
    // document.version.
    EXPECT_EQ(print({"-o", path("x.pdf"), write("t.json", "{\"format\":\"tessreport\"}")}), 2);
    EXPECT_TRUE(error().contains("cannot read template " + path("t.json") + ": document.version"))
        << error().toStdString();

    EXPECT_EQ(print({"-o", path("x.pdf"), path("missing.json")}), 2);
    EXPECT_TRUE(error().contains("cannot open template")) << error().toStdString();

    // A folder with a .json name cannot be opened as a template. It stays behind, which the last
    // check expects.
    QDir(dir.path()).mkdir("folder.json");
    EXPECT_EQ(print({"-o", path("x.pdf"), path("folder.json")}), 2);
    EXPECT_TRUE(error().contains("cannot open template")) << error().toStdString();

    // db:ID while the template store cannot be reached.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TESSMARK_DB_HOST", "127.0.0.1");
    env.insert("TESSMARK_DB_PORT", "1");
    // db:5 asks the store for a template; an unreachable store is status 2 with a message that
    // starts "template store: ".
    EXPECT_EQ(print({"-o", path("x.pdf"), "db:5"}, env), 2);
    EXPECT_TRUE(error().contains("template store: ")) << error().toStdString();

    // .doc is no output type, and only the extension tells it.
    EXPECT_EQ(print({"-o", path("x.doc"), test_support::packLabelPath()}), 2);
    EXPECT_TRUE(error().contains("unknown output type")) << error().toStdString();
    // Only the folder this test made remains; none of the refused runs left x.pdf or x.doc.
    EXPECT_EQ(leftBehind(), QStringList{"folder.json"});
}

// Arguments are bytes; one that is not UTF-8 would print as U+FFFD.
TEST_F(PrintTool, ValueThatIsNotUtf8) {
    // The shell builds the argument: printf '\377' yields the single byte 0xFF, invalid in UTF-8,
    // between K and 1. $0, $1 and $2 are the tool, the output and the template, and exec makes the
    // shell's status the tool's.
    EXPECT_EQ(test_support::run("/bin/sh",
                                {"-c", "exec \"$0\" -o \"$1\" \"$2\" \"箱号=K$(printf '\\377')1\"",
                                 kTool, path("u.pdf"), test_support::packLabelPath()},
                                &out, &err),
              1);
    // Exit 1, because the bad bytes are in a value; the message names that value's parameter.
    EXPECT_TRUE(error().contains("箱号: the value is not valid UTF-8 text"))
        << error().toStdString();
    EXPECT_EQ(leftBehind(), QStringList());
}

} // namespace

// Inputs without an end are read only up to their cap and refused with it, never held whole.
TEST_F(PrintTool, EndlessInputsAreRefusedAtTheirCap) {
    // A link to /dev/zero gives a rows file with no end and no newline, read as JSON lines because
    // of its name.
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.jsonl")));
    inputs << "zero.jsonl";
    // A file one byte over the cap (sparse: it takes no disk), refused by its size.
    QFile big(write("big.json", {}));
    // 64 * 1024 * 1024 + 1 = 67108865 bytes, one over the 67108864-byte template cap.
    ASSERT_TRUE(big.resize(64 * 1024 * 1024 + 1));
    // The arguments after -o out.pdf, the expected status, and a text the message must contain.
    struct Case {
        QStringList args;
        int exitCode;
        QString says;
    };
    // The same endless stream is refused by the role it plays. As a template it is exit 2. As a
    // CSV whose header never ends it is exit 2, a header fault. As JSON lines whose row 1 never
    // ends it is exit 1, a row fault. The cap for a row is 1048576 bytes.
    const Case cases[] = {
        {{"/dev/zero"},
         2,
         "template /dev/zero is larger than 67108864 bytes (64 MB), the most a template file "
         "holds"},
        {{path("big.json")},
         2,
         "template " + path("big.json") + " is larger than 67108864 bytes (64 MB)"},
        {{"--rows", "/dev/zero", test_support::packLabelPath()},
         2,
         "rows file /dev/zero: header row: the row is longer than 1048576 bytes (1 MB)"},
        {{"--rows", path("zero.jsonl"), test_support::packLabelPath()},
         1,
         "row 1: the row is longer than 1048576 bytes (1 MB)"},
    };
    // Each case runs on its own with the same output path, and after each one no output may
    // remain.
    for (const Case& c : cases) {
        EXPECT_EQ(print(QStringList{"-o", path("out.pdf")} + c.args), c.exitCode)
            << error().toStdString();
        EXPECT_TRUE(error().contains(c.says)) << error().toStdString();
        EXPECT_EQ(leftBehind(), QStringList());
    }
}
