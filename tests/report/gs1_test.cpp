// GS1 element strings: what is accepted, what is refused and why, and our check digits and
// element strings against zint's own GS1 checks.
#include "core/gs1.h"

#include <QStringList>

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <zint.h>

using namespace tessreport;

namespace {

// Keys with their right check digits.
#define SSCC "123456789012345675"
// The GTIN is 14 digits and its last digit is its check digit; it pairs with AI (01), while
// CONTENT pairs with AI (02).
#define GTIN "06901234567892"
#define CONTENT "16901234567899"

// One row of the table: the element string checked for one symbol, and either the fault and AI the
// refusal must name, or, for an accepted text, the GS1 data character count.
struct Gs1Case {
    const char* name;
    const char* text;
    Gs1Symbol symbol;
    // An empty optional marks a text that must be accepted; then ai is "" and dataCharacters is
    // checked.
    std::optional<Gs1Fault> fault; // none: accepted
    const char* ai;                // the AI the refusal names ("" for none)
    // Counted as GS1 counts: AI digits plus value, plus one FNC1 after a variable-length element
    // that is not last. For example, SsccAlone gives 2 + 18 = 20, and VariableFirst gives 2 + 3 +
    // 1 FNC1 + 2 + 14 = 22.
    int dataCharacters;            // when accepted
};

using enum Gs1Fault;
constexpr auto k128 = Gs1Symbol::Gs1_128;
constexpr auto kDm = Gs1Symbol::DataMatrix;
constexpr auto kQr = Gs1Symbol::QrCode;

// Each AI named in a refusal is the first element that breaks a rule. The Syntax rows name none,
// because the text could not be split into elements at all.
const Gs1Case kCases[] = {
    // Accepted, with the data characters GS1 counts: an FNC1 only after an element of no
    // predefined length that is not last.
    {"TradeItemCarton", "(01)" GTIN "(10)K2309-A1(3102)023525(11)261217", k128, {}, "", 45},
    {"NoSeparatorAfterPredefined", "(01)" GTIN "(3102)000100(11)261217", k128, {}, "", 34},
    {"SeparatorsBetweenVariable", "(01)" GTIN "(10)ABC(21)XYZ", k128, {}, "", 27},
    {"VariableFirst", "(10)ABC(01)" GTIN, k128, {}, "", 22},
    {"FortyEightCharacters", "(01)" GTIN "(21)ABCDEFGHIJ0123456789(10)1234567", k128, {}, "", 48},
    {"DayZero", "(01)" GTIN "(17)261200", k128, {}, "", 24},
    {"LeapDay", "(01)" GTIN "(11)240229", k128, {}, "", 24},
    {"RepeatedWithTheSameValue", "(01)" GTIN "(10)A(10)A", k128, {}, "", 23},
    {"SsccAlone", "(00)" SSCC, k128, {}, "", 20},
    {"LogisticUnitInDataMatrix",
     "(00)" SSCC "(02)" CONTENT "(37)24(10)K2309-A1(3102)023525(11)261217",
     kDm,
     {},
     "",
     70},
    {"LogisticUnitInQr",
     "(00)" SSCC "(02)" CONTENT "(37)24(10)K2309-A1(3102)023525(11)261217",
     kQr,
     {},
     "",
     70},
    {"ComputedGtinCheckDigit", "(01+)0690123456789(10)A", k128, {}, "", 19},
    {"GrossWeightWithSscc", "(00)" SSCC "(3301)002350", k128, {}, "", 30},
    {"OrderNumberAlone", "(400)PO-2026/0117", k128, {}, "", 15},

    // Refused, naming the AI.
    {"BadCheckDigit", "(00)123456789012345670", k128, CheckDigit, "00", 0},
    {"BadGtinCheckDigit", "(01)06901234567893(10)A", k128, CheckDigit, "01", 0},
    {"NetWeightFiveDigits", "(01)" GTIN "(3102)02352", k128, Length, "3102", 0},
    {"ContentWithoutCount", "(00)" SSCC "(02)" CONTENT, k128, Requires, "02", 0},
    {"CountWithoutSscc", "(02)" CONTENT "(37)24", k128, Requires, "37", 0},
    {"NetWeightWithoutGtin", "(00)" SSCC "(3102)023525", k128, Requires, "3102", 0},
    {"BatchWithoutGtin", "(00)" SSCC "(10)K2309-A1(3102)023525(11)261217", kDm, Requires, "10", 0},
    {"GtinWithContent", "(00)" SSCC "(01)" GTIN "(02)" CONTENT "(37)24", kDm, Excludes, "01", 0},
    {"TwoNetWeights", "(01)" GTIN "(3102)023525(3103)023525", k128, Excludes, "3102", 0},
    {"RepeatedWithAnotherValue", "(01)" GTIN "(10)A(10)B", k128, Repeated, "10", 0},
    {"NoMonth13", "(01)" GTIN "(11)251332", k128, Date, "11", 0},
    {"NoMonth00", "(01)" GTIN "(11)250015", k128, Date, "11", 0},
    {"NoFeb29", "(01)" GTIN "(15)250229", k128, Date, "15", 0},
    {"NoApril31", "(01)" GTIN "(17)260431", k128, Date, "17", 0},
    {"FortyNineCharacters", "(01)" GTIN "(21)ABCDEFGHIJ0123456789(10)12345678", k128,
     TooManyCharacters, "10", 0},
    {"CartonTooLongFor128", "(00)" SSCC "(02)" CONTENT "(37)24(10)K2309-A1(3102)023525(11)261217",
     k128, TooManyCharacters, "10", 0},
    {"UnknownAi", "(01)" GTIN "(23)ABC", k128, UnknownAi, "23", 0},
    {"LettersInNumericAi", "(01)0690123456789A", k128, Charset, "01", 0},
    {"LettersInNetWeight", "(01)" GTIN "(3102)02352A", k128, Charset, "3102", 0},
    {"ChineseInBatch", "(01)" GTIN "(10)批号1", k128, Charset, "10", 0},
    {"SpaceAfterAi", "(01) " GTIN, k128, Charset, "01", 0},
    {"BatchTooLong", "(01)" GTIN "(10)ABCDEFGHIJ01234567890", kDm, Length, "10", 0},
    {"EmptyBatch", "(01)" GTIN "(10)", k128, Length, "10", 0},
    {"EmptyBatchBeforeNext", "(10)(01)" GTIN, k128, Length, "10", 0},
    {"ParenthesisInValue", "(01)" GTIN "(10)AB(C)", k128, Parenthesis, "10", 0},
    {"ClosingParenthesisInValue", "(01)" GTIN "(10)A)B", k128, Parenthesis, "10", 0},
    {"PlusOnAiWithoutCheckDigit", "(01)" GTIN "(10+)ABC", k128, NoCheckDigit, "10", 0},
    {"PlusWithFullSscc", "(00+)" SSCC, k128, Length, "00", 0},
    {"SsccOneDigitShort", "(00)12345678901234567", k128, Length, "00", 0},
    {"Empty", "", k128, Syntax, "", 0},
    {"NoParentheses", "00" SSCC, k128, Syntax, "", 0},
    {"OneDigitAi", "(0)" SSCC, k128, Syntax, "", 0},
    {"FiveDigitAi", "(31020)023525", k128, Syntax, "", 0},
};

// Makes gtest print only the case name in failure messages, instead of a byte dump of the struct.
void PrintTo(const Gs1Case& c, std::ostream* os) {
    *os << c.name;
}

class Gs1Strings : public ::testing::TestWithParam<Gs1Case> {};

// Maps our symbol kind to zint's symbology constant. The final return 0 is reached only for a
// value outside the three enumerators.
int zintSymbology(Gs1Symbol s) {
    switch (s) {
    case Gs1Symbol::Gs1_128:
        return BARCODE_GS1_128;
    case Gs1Symbol::DataMatrix:
        return BARCODE_DATAMATRIX;
    case Gs1Symbol::QrCode:
        return BARCODE_QRCODE;
    }
    return 0;
}

// zint's answer for our element string: 0 when it encodes with no warning. zint 2.11 only
// warns about a bad GS1 check digit unless told to fail on warnings.
int zintEncode(int symbology, const QString& zintData, std::string* errtxt = nullptr) {
    // Each call creates and deletes its own zint symbol, so no state carries over between cases.
    zint_symbol* sym = ZBarcode_Create();
    sym->symbology = symbology;
    // In GS1 mode, zint reads AIs in square brackets, which is the form zintData() produces.
    sym->input_mode = GS1_MODE;
    // Turns every warning into a failure, so a bad check digit gives a nonzero result instead of a
    // silent encode.
    sym->warn_level = WARN_FAIL_ALL;
    const QByteArray bytes = zintData.toUtf8();
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   int(bytes.size()));
    if (errtxt)
        *errtxt = sym->errtxt;
    ZBarcode_Delete(sym);
    return rc;
}

TEST_P(Gs1Strings, AcceptedOrRefusedNamingTheAi) {
    const Gs1Case& c = GetParam();
    // checkGs1 returns a variant: Gs1Data when the text is accepted, Gs1Refusal when it is not.
    const auto result = checkGs1(QString::fromUtf8(c.text), c.symbol);
    if (!c.fault) {
        ASSERT_TRUE(std::holds_alternative<Gs1Data>(result))
            << std::get<Gs1Refusal>(result).reason.toStdString();
        const Gs1Data& d = std::get<Gs1Data>(result);
        EXPECT_EQ(d.dataCharacters, c.dataCharacters);
        // zint 2.11 checks lengths, character sets, check digits and dates on its own: what
        // we accept, it encodes.
        std::string errtxt;
        // Passes the accepted data back through zint, so our count and our acceptance both match
        // what zint will actually encode.
        EXPECT_EQ(zintEncode(zintSymbology(c.symbol), d.zintData(), &errtxt), 0)
            << d.zintData().toStdString() << ": " << errtxt;
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Gs1Refusal>(result)) << "accepted: " << c.text;
    const Gs1Refusal& r = std::get<Gs1Refusal>(result);
    // The fault kind is checked first. The streamed English reason makes a mismatch readable.
    EXPECT_EQ(r.fault, *c.fault) << r.reason.toStdString();
    EXPECT_EQ(r.ai, QString::fromLatin1(c.ai)) << r.reason.toStdString();
    // A nonempty ai means the refusal is about one element, so both language versions must begin
    // with "AI (nn)".
    if (*c.ai) {
        const QString named = QStringLiteral("AI (%1)").arg(c.ai);
        EXPECT_TRUE(r.reason.startsWith(named)) << r.reason.toStdString();
        EXPECT_TRUE(r.reasonZh.startsWith(named)) << r.reasonZh.toStdString();
    }
    // The Chinese reason must be a real translation, not a copy of the English one.
    EXPECT_NE(r.reasonZh, r.reason);
    // A fault in one element's value zint 2.11 finds as well (its own AI checks, warnings
    // made errors): there, nothing we refuse is something zint would print.
    const Gs1Fault zintFinds[] = {CheckDigit, Date, Length, Charset, UnknownAi};
    // Only faults inside one element's value are cross-checked with zint. Pairing, repetition and
    // syntax faults are left out. Texts with '+' are skipped: the '+' asks checkGs1 to compute a
    // check digit, so the bracketed text would not be the same element string.
    if (std::find(std::begin(zintFinds), std::end(zintFinds), r.fault) != std::end(zintFinds) &&
        !QString::fromUtf8(c.text).contains(u'+')) {
        QString bracketed = QString::fromUtf8(c.text);
        // Turns our parenthesised syntax into zint's bracketed one, e.g. "(01)…" becomes "[01]…".
        bracketed.replace(u'(', u'[').replace(u')', u']');
        EXPECT_GE(zintEncode(zintSymbology(c.symbol), bracketed), ZINT_ERROR)
            << bracketed.toStdString();
    }
    // A refusal converts into a general problem of kind BarcodeData that carries the same English
    // reason.
    EXPECT_EQ(r.refusal().kind, ProblemKind::BarcodeData);
    EXPECT_EQ(r.refusal().reason, r.reason);
}

// The lambda names each instantiated test after its row, so a failure shows, for example,
// Table/Gs1Strings.AcceptedOrRefusedNamingTheAi/UnknownAi.
INSTANTIATE_TEST_SUITE_P(Table, Gs1Strings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The span of the text a refusal is about, which tells a template's fault (only literal text
// in it) from a value's (a field's text in it).
TEST(Gs1Reasons, SpanThePartOfTheTextAtFault) {
    // at is the expected offset of the span in text. For example, "(02)" after the 4 + 18
    // characters of "(00)" SSCC starts at 22.
    struct SpanCase {
        const char* text;
        const char* span; // null: the whole text
        qsizetype at;
    };
    const SpanCase cases[] = {
        {"(00)123456789012345670", "123456789012345670", 4},
        {"(01)" GTIN "(23)ABC", "(23)", 18},
        {"(01)" GTIN "(10+)ABC", "(10+)", 18},
        {"(00)" SSCC "(02)" CONTENT, "(02)", 22},
        {"(01)" GTIN "(3102)02352", "02352", 24},
        {"(01)" GTIN "(10)", "", 22},
        {"(10)(01)" GTIN, "", 4},
        {"(01)" GTIN "(10)AB(C)", "AB(", 22},
        {"(01)" GTIN "(21)ABCDEFGHIJ0123456789(10)12345678", nullptr, 0},
        {"(01)" GTIN "(10)A(10)B", nullptr, 0},
        {"00" SSCC, nullptr, 0},
    };
    for (const SpanCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const auto result = checkGs1(text, k128);
        ASSERT_TRUE(std::holds_alternative<Gs1Refusal>(result)) << c.text;
        const Gs1Refusal& r = std::get<Gs1Refusal>(result);
        // When span is null, at must be 0 and the span's length must cover the whole text.
        EXPECT_EQ(r.at, c.span ? c.at : 0) << c.text;
        EXPECT_EQ(text.mid(r.at, r.length), c.span ? QString::fromLatin1(c.span) : text) << c.text;
    }
}

TEST(Gs1Reasons, SayWhatIsWrongInBothLanguages) {
    // SSCC's last digit is 5, so the same 17 digits ending in 0 are refused with the right digit
    // named.
    const auto bad = std::get<Gs1Refusal>(checkGs1(u"(00)123456789012345670", k128));
    EXPECT_EQ(bad.reason, "AI (00): the check digit of 123456789012345670 is 0; it should be 5");
    EXPECT_EQ(bad.reasonZh, "AI (00)：123456789012345670 的校验位是 0，应为 5");
    const auto date = std::get<Gs1Refusal>(checkGs1(u"(01)" GTIN "(11)251332", k128));
    EXPECT_EQ(date.reason, "AI (11): 251332 is not a date (YYMMDD): there is no month 13");
    const auto pair = std::get<Gs1Refusal>(checkGs1(u"(00)" SSCC "(3102)023525", k128));
    // Both reasons, in English and Chinese, name the partners that would satisfy the rule.
    EXPECT_EQ(pair.reason, "AI (3102): GS1 allows it only together with AI (01) or (02)");
    EXPECT_EQ(pair.reasonZh, "AI (3102)：GS1 规定它必须与 AI (01) 或 (02) 一起使用");
}

TEST(Gs1ComputedCheckDigit, IsAppendedToTheSscc) {
    // "(00+)" takes the SSCC's first 17 digits and appends the computed check digit, giving
    // exactly SSCC.
    const auto result = checkGs1(u"(00+)12345678901234567(400)PO-1", k128);
    ASSERT_TRUE(std::holds_alternative<Gs1Data>(result));
    const Gs1Data& d = std::get<Gs1Data>(result);
    const std::vector<Gs1Element> want{{"00", SSCC}, {"400", "PO-1"}};
    EXPECT_EQ(d.elements, want);
    // zintData() uses brackets with no spaces, while humanReadable() uses parentheses and a space
    // between AI and value.
    EXPECT_EQ(d.zintData(), "[00]" SSCC "[400]PO-1");
    EXPECT_EQ(d.humanReadable(), "(00) " SSCC " (400) PO-1");
    EXPECT_EQ(zintEncode(BARCODE_GS1_128, d.zintData()), 0);
}

TEST(Gs1Pairs, HoldOverAllTheBarcodesOfACarton) {
    // The SSCC in one barcode, the content, count, batch and weight in another: each symbol
    // alone breaks a pairing rule, the carton as a whole does not.
    const auto sscc = checkGs1(u"(00)" SSCC, k128, Gs1Pairing::Skip);
    const auto content =
        checkGs1(u"(02)" CONTENT "(37)24(10)K2309-A1(3102)023525", k128, Gs1Pairing::Skip);
    ASSERT_TRUE(std::holds_alternative<Gs1Data>(sscc));
    ASSERT_TRUE(std::holds_alternative<Gs1Data>(content));
    // Without Skip, the same content symbol is refused, because (02) and (37) pair with (00), as
    // the Requires rows show.
    EXPECT_TRUE(std::holds_alternative<Gs1Refusal>(
        checkGs1(u"(02)" CONTENT "(37)24(10)K2309-A1(3102)023525", k128)));
    std::vector<Gs1Element> carton = std::get<Gs1Data>(sscc).elements;
    for (const Gs1Element& e : std::get<Gs1Data>(content).elements)
        carton.push_back(e);
    // The pairing rules are then checked once over the elements of all the carton's barcodes
    // together.
    EXPECT_EQ(checkGs1Pairs(carton), std::nullopt);
    // A second (10) with a different value makes the carton hold two batches, which is a Repeated
    // fault.
    carton.push_back({"10", "K2309-A2"});
    const auto repeated = checkGs1Pairs(carton);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->fault, Repeated);
    EXPECT_EQ(repeated->ai, "10");
}

TEST(Gs1Table, EveryAiIsFoundAndNamedInChinese) {
    for (const Gs1AiRule& s : gs1AiTable()) {
        // A table entry with count n stands for n AIs that differ only in the last digit. For
        // example, an entry "3100" with count 6 would cover 3100 to 3105.
        for (int i = 0; i < s.count; ++i) {
            QString ai = QString::fromLatin1(s.ai);
            // Each AI of the entry must be found and must point to this same entry.
            ai.back() = QChar(ai.back().unicode() + i);
            EXPECT_EQ(findGs1Ai(ai), &s) << ai.toStdString();
        }
        EXPECT_FALSE(QString::fromUtf8(s.nameZh).isEmpty()) << s.ai;
    }
    // These four lookups cover an AI past an entry's run, a prefix of a real AI, a one-digit AI
    // and a letter inside an AI. None of them may match.
    EXPECT_EQ(findGs1Ai(u"3106"), nullptr);
    EXPECT_EQ(findGs1Ai(u"310"), nullptr);
    EXPECT_EQ(findGs1Ai(u"0"), nullptr);
    EXPECT_EQ(findGs1Ai(u"31a2"), nullptr);
}

// Our table against zint's own: for every AI, the longest value we accept zint encodes
// without a warning, and one character more, or a letter in a numeric AI, both refuse.
TEST(Gs1Table, AgreesWithZintOnLengthsAndCharacterSets) {
    for (const Gs1AiRule& s : gs1AiTable()) {
        for (int i = 0; i < s.count; ++i) {
            QString ai = QString::fromLatin1(s.ai);
            ai.back() = QChar(ai.back().unicode() + i);
            QString value;
            // Builds the longest value the rule allows: a valid date, all 7s for a numeric value,
            // or all Zs otherwise.
            if (s.content == Gs1Content::Date) {
                value = QStringLiteral("261217");
            } else if (s.charset == Gs1CharSet::Numeric) {
                value = QString(s.maxLength, u'7');
                // For keys with a check digit, the last 7 is replaced by the right digit so the
                // value is accepted.
                if (s.content == Gs1Content::CheckDigit)
                    value.back() = QChar(u'0' + gs1CheckDigit(value.chopped(1)));
            } else {
                value = QString(s.maxLength, u'Z');
            }
            // Two texts that must be refused: the value one character too long, and the value with
            // its last character swapped for a letter in a numeric AI or for '~' otherwise.
            const QStringList refused{value + (s.charset == Gs1CharSet::Numeric ? u'1' : u'Z'),
                                      s.charset == Gs1CharSet::Numeric ? value.chopped(1) + u'A'
                                                                       : value.chopped(1) + u'~'};
            const QString element = u'(' + ai + u')';
            std::string errtxt;
            // Data Matrix is used so that every AI's value fits in one symbol, and Skip keeps
            // pairing rules from refusing a lone element.
            const auto ours = checkGs1(element + value, kDm, Gs1Pairing::Skip);
            ASSERT_TRUE(std::holds_alternative<Gs1Data>(ours)) << element.toStdString();
            EXPECT_EQ(zintEncode(BARCODE_DATAMATRIX, std::get<Gs1Data>(ours).zintData(), &errtxt),
                      0)
                << element.toStdString() << value.toStdString() << ": " << errtxt;
            for (const QString& bad : refused) {
                EXPECT_TRUE(std::holds_alternative<Gs1Refusal>(
                    checkGs1(element + bad, kDm, Gs1Pairing::Skip)))
                    << element.toStdString() << bad.toStdString();
                // zint's input is built straight from the bad value, since checkGs1 gives no
                // zintData for a refused text.
                EXPECT_GE(zintEncode(BARCODE_DATAMATRIX, u'[' + ai + u']' + bad), ZINT_ERROR)
                    << element.toStdString() << bad.toStdString();
            }
        }
    }
}

TEST(Gs1CheckDigitFunction, RefusesWhatIsNotDigits) {
    // An empty key and a key with a non-digit both give -1. The key "12345678901234567" gives
    // SSCC's final 5.
    EXPECT_EQ(gs1CheckDigit(u""), -1);
    EXPECT_EQ(gs1CheckDigit(u"12a4"), -1);
    EXPECT_EQ(gs1CheckDigit(u"12345678901234567"), 5);
}

// Our check digit against zint's for 100,000 random GTINs. zint 2.11 checks AI (01)'s check
// digit: it encodes ours without a word, and for any other digit names the one it expected
// ("Bad checksum '7', expected '2'"), which must be ours again.
TEST(Gs1CheckDigitFunction, AgreesWithZintOnRandomKeys) {
    // A fixed seed makes every run test the same keys, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    // offset runs from 1 to 9, so (ours + offset) % 10 is never ours. For example, ours 5 with
    // offset 7 gives 2.
    std::uniform_int_distribution<int> digit(0, 9), offset(1, 9);
    // One symbol is reused for all 200,000 encodes. ZBarcode_Clear resets it between uses, and the
    // settings are set again on every call.
    zint_symbol* sym = ZBarcode_Create();
    int disagreements = 0;
    const auto encode = [&](const std::string& data) {
        ZBarcode_Clear(sym);
        sym->symbology = BARCODE_GS1_128;
        sym->input_mode = GS1_MODE;
        sym->warn_level = WARN_FAIL_ALL;
        return ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.data()),
                               int(data.size()));
    };
    // The run stops after five disagreements, which keeps a systematic fault from flooding the
    // output.
    for (int n = 0; n < 100000 && disagreements < 5; ++n) {
        std::string key;
        for (int i = 0; i < 13; ++i)
            key += char('0' + digit(random));
        const int ours = gs1CheckDigit(QString::fromLatin1(key));
        ASSERT_GE(ours, 0);
        const std::string right = "[01]" + key + char('0' + ours);
        // The right key must encode without complaint.
        if (const int rc = encode(right); rc != 0) {
            ++disagreements;
            ADD_FAILURE() << right << ": zint answered " << rc << " " << sym->errtxt;
        }
        const std::string wrong = "[01]" + key + char('0' + (ours + offset(random)) % 10);
        const int rc = encode(wrong);
        const std::string expected = std::string("expected '") + char('0' + ours) + "'";
        // The wrong key must fail as noncompliant, and the error text must end with our digit, for
        // example "expected '5'".
        if (rc != ZINT_ERROR_NONCOMPLIANT || !std::string(sym->errtxt).ends_with(expected)) {
            ++disagreements;
            ADD_FAILURE() << wrong << ": zint answered " << rc << " " << sym->errtxt;
        }
    }
    ZBarcode_Delete(sym);
}

} // namespace
