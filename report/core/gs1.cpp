/*
 * Parses GS1 element strings written with AIs in parentheses, checks each element against a fixed
 * table of AI rules, and returns either the elements ready for zint or a bilingual refusal that
 * points at a span of the text. checkGs1 walks the text with aiOpening to split it into elements.
 * It passes each element to checkElement, which tests the character set and length, computes or
 * verifies the check digit, and validates dates. It then counts data characters against the
 * GS1-128 limit and, unless told to skip, runs checkGs1Pairs over the elements. Every refusal is
 * built by refuse and gets its span attached by the local spanning lambda.
 */
#include "gs1.h"
#include "translate.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>

namespace tessreport {

namespace {

using enum Gs1CharSet;
using enum Gs1Content;

// From GS1's own AI table (format, predefined length, mandatory associations and invalid
// pairs), cut down to what a carton label of ours may carry. An association with an AI
// outside this table (8006, 8020, 8026, 255) is left out: it can never be present here. AI 401
// (GINC) is left out too: its value must begin with a GS1 company prefix, which we do not check.
// Chinese names as GB/T 16986 gives them.
constexpr std::array kTable{
    Gs1AiRule{"00", 1, "SSCC", "系列货运包装箱代码", true, 18, Numeric, CheckDigit, true, "", ""},
    Gs1AiRule{"01", 1, "GTIN", "全球贸易项目代码", true, 14, Numeric, CheckDigit, true, "",
              "02 37"},
    Gs1AiRule{"02", 1, "CONTENT", "物流单元内贸易项目的全球贸易项目代码", true, 14, Numeric,
              CheckDigit, true, "37", ""},
    Gs1AiRule{"10", 1, "BATCH/LOT", "批号", false, 20, Cset82, Plain, false, "01 02", ""},
    Gs1AiRule{"11", 1, "PROD DATE", "生产日期", true, 6, Numeric, Date, true, "01 02", ""},
    Gs1AiRule{"13", 1, "PACK DATE", "包装日期", true, 6, Numeric, Date, true, "01 02", ""},
    Gs1AiRule{"15", 1, "BEST BEFORE", "保质期", true, 6, Numeric, Date, true, "01 02", ""},
    Gs1AiRule{"16", 1, "SELL BY", "销售截止日期", true, 6, Numeric, Date, true, "01 02", ""},
    Gs1AiRule{"17", 1, "USE BY OR EXPIRY", "有效期", true, 6, Numeric, Date, true, "01 02", ""},
    Gs1AiRule{"20", 1, "VARIANT", "产品变体", true, 2, Numeric, Plain, true, "01 02", ""},
    Gs1AiRule{"21", 1, "SERIAL", "系列号", false, 20, Cset82, Plain, false, "01", ""},
    Gs1AiRule{"240", 1, "ADDITIONAL ID", "附加产品标识", false, 30, Cset82, Plain, false, "01 02",
              ""},
    Gs1AiRule{"241", 1, "CUST. PART No.", "客户方代码", false, 30, Cset82, Plain, false, "01 02",
              ""},
    Gs1AiRule{"30", 1, "VAR. COUNT", "可变数量", false, 8, Numeric, Plain, false, "01 02", ""},
    Gs1AiRule{"3100", 6, "NET WEIGHT (kg)", "净重（千克）", true, 6, Numeric, Plain, true, "01 02",
              "310n"},
    Gs1AiRule{"3300", 6, "GROSS WEIGHT (kg)", "毛重（千克）", true, 6, Numeric, Plain, true,
              "00 01", "330n"},
    Gs1AiRule{"37", 1, "COUNT", "物流单元内贸易项目的数量", false, 8, Numeric, Plain, false,
              "00;02", ""},
    Gs1AiRule{"400", 1, "ORDER NUMBER", "客户订购单代码", false, 30, Cset82, Plain, false, "", ""},
    Gs1AiRule{"402", 1, "GSIN", "装运标识代码", true, 17, Numeric, CheckDigit, false, "", ""},
    Gs1AiRule{"403", 1, "ROUTE", "路径代码", false, 30, Cset82, Plain, false, "00", ""},
    Gs1AiRule{"410", 1, "SHIP TO LOC", "交货地全球位置码", true, 13, Numeric, CheckDigit, true, "",
              ""},
    Gs1AiRule{"411", 1, "BILL TO", "受票方全球位置码", true, 13, Numeric, CheckDigit, true, "", ""},
    Gs1AiRule{"412", 1, "PURCHASE FROM", "供货方全球位置码", true, 13, Numeric, CheckDigit, true,
              "", ""},
    Gs1AiRule{"413", 1, "SHIP FOR LOC", "最终目的地全球位置码", true, 13, Numeric, CheckDigit, true,
              "", ""},
    Gs1AiRule{"414", 1, "LOC No.", "物理位置全球位置码", true, 13, Numeric, CheckDigit, true, "",
              ""},
    Gs1AiRule{"416", 1, "PROD/SERV LOC", "产品或服务位置全球位置码", true, 13, Numeric, CheckDigit,
              true, "", ""},
    Gs1AiRule{"417", 1, "PARTY", "参与方全球位置码", true, 13, Numeric, CheckDigit, true, "", ""},
    Gs1AiRule{"420", 1, "SHIP TO POST", "交货地邮政编码", false, 20, Cset82, Plain, false, "", ""},
    Gs1AiRule{"90", 1, "INTERNAL", "贸易伙伴间约定的信息", false, 30, Cset82, Plain, false, "", ""},
    Gs1AiRule{"91", 9, "INTERNAL", "公司内部信息", false, 90, Cset82, Plain, false, "", ""},
};

// Letters and digits, then the punctuation runs of character set 82: '!' to '"', '%' to '/' and
// ':' to '?', plus '_'. So '#', '$', '@', '[' and ']' are refused; the square brackets' absence is
// what lets zintData use them as delimiters.
bool inCset82(char16_t c) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    return c == u'_' || (c >= u'!' && c <= u'"') || (c >= u'%' && c <= u'/') ||
           (c >= u':' && c <= u'?');
}

// An empty view counts as all digits; the callers test emptiness or length on their own.
bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The character at `at` of a value, as a message shows it: "A" (U+0041), or U+0020 for one
// that does not show.
QString describeChar(QStringView value, qsizetype at) {
    // A high surrogate followed by a low one is joined into one code point, so the position
    // reported stays that of the first UTF-16 unit.
    const char32_t c = QChar::isHighSurrogate(value[at].unicode()) && at + 1 < value.size()
                           ? QChar::surrogateToUcs4(value[at], value[at + 1])
                           : char32_t(value[at].unicode());
    // Hex padded to at least four digits: 'A' gives "41", then "0041".
    const QString code = QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    // Space, control characters and DEL get only the code, since showing them in quotes would be
    // invisible or misleading.
    const QString shown = c > 0x20 && c != 0x7F ? QString::fromUcs4(&c, 1) : QString();
    return shown.isEmpty() ? QStringLiteral("U+%1").arg(code)
                           : QStringLiteral("\"%1\" (U+%2)").arg(shown, code);
}

// Caps a quoted value at 40 characters plus an ellipsis, so a long repeated value keeps the
// message short.
QString shortValue(const QString& v) {
    return v.size() <= 40 ? QStringLiteral("\"%1\"").arg(v)
                          : QStringLiteral("\"%1…\"").arg(v.left(40));
}

// With no AI the reason stays unprefixed, as for empty or unparseable data; otherwise both
// languages get the "AI (xx)" prefix.
Gs1Refusal refuse(const QString& ai, Gs1Fault fault, const QString& en, const QString& zh) {
    if (ai.isEmpty())
        return {ai, fault, en, zh};
    return {ai, fault, QStringLiteral("AI (%1): %2").arg(ai, en),
            QStringLiteral("AI (%1)：%2").arg(ai, zh)};
}

// "310n" matches 3100..3109; "01" only 01.
bool matches(QStringView pattern, QStringView ai) {
    // A different length never matches, so "310n" cannot match "31" or "31000"; 'n' is a wildcard
    // for exactly one position.
    if (pattern.size() != ai.size())
        return false;
    for (qsizetype i = 0; i < ai.size(); ++i)
        if (pattern[i] != u'n' && pattern[i] != ai[i])
            return false;
    return true;
}

QStringList words(const QString& list, char16_t sep) {
    // Skipping empty parts makes an empty needs or excludes string yield no groups at all, so such
    // a rule imposes nothing.
    return list.split(sep, Qt::SkipEmptyParts);
}

// mm must already be 1 to 12; checkDate tests that before calling.
int daysInMonth(int yy, int mm) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // GS1 reads YY as a year from 50 years back to 49 ahead of today: until 2051 that window
    // holds neither 1900 nor 2100, so every fourth year is a leap year.
    if (mm == 2)
        return yy % 4 == 0 ? 29 : 28;
    // February is handled above, so the 29 in kDays is never read.
    return kDays[mm - 1];
}

// Only reached after checkElement has confirmed six digits, so each two-character slice converts
// cleanly. A day of 00 passes because only the upper bound is tested; for example, "261200" is
// accepted while "260230" is refused.
std::optional<Gs1Refusal> checkDate(const QString& ai, const QString& v) {
    const int yy = v.left(2).toInt(), mm = v.mid(2, 2).toInt(), dd = v.mid(4, 2).toInt();
    if (mm < 1 || mm > 12)
        return refuse(ai, Gs1Fault::Date,
                      Tr::tr("%1 is not a date (YYMMDD): there is no month %2").arg(v, v.mid(2, 2)),
                      QStringLiteral("%1 不是日期（YYMMDD）：没有 %2 月").arg(v, v.mid(2, 2)));
    if (dd > daysInMonth(yy, mm))
        return refuse(ai, Gs1Fault::Date,
                      Tr::tr("%1 is not a date (YYMMDD): month %2 has no day %3")
                          .arg(v, v.mid(2, 2), v.mid(4, 2)),
                      QStringLiteral("%1 不是日期（YYMMDD）：%2 月没有 %3 日")
                          .arg(v, v.mid(2, 2), v.mid(4, 2)));
    return std::nullopt;
}

// Checks one element; completes its check digit when `compute`.
std::optional<Gs1Refusal> checkElement(Gs1Element& e, bool compute) {
    // The order of the tests decides which fault is reported. An unknown AI comes first, then a
    // "+" on an AI without a check digit, then the character set, the length, the check digit and
    // finally the date.
    const Gs1AiRule* rule = findGs1Ai(e.ai);
    if (!rule)
        return refuse(e.ai, Gs1Fault::UnknownAi, Tr::tr("not an AI Tessmark supports"),
                      QStringLiteral("不是支持的应用标识符"));
    if (compute && rule->content != CheckDigit)
        return refuse(e.ai, Gs1Fault::NoCheckDigit,
                      Tr::tr("\"+\" computes a check digit, and this AI has none"),
                      QStringLiteral("“+”用于计算校验位，此 AI 没有校验位"));
    for (qsizetype i = 0; i < e.value.size(); ++i) {
        const char16_t c = e.value[i].unicode();
        // Numeric rows accept only ASCII digits; any other QChar, including full-width digits, is
        // refused here.
        const bool ok = rule->charset == Numeric ? (c >= u'0' && c <= u'9') : inCset82(c);
        if (ok)
            continue;
        if (rule->charset == Numeric)
            return refuse(e.ai, Gs1Fault::Charset,
                          Tr::tr("the value holds digits only; %1 at character %2 is "
                                 "not one")
                              .arg(describeChar(e.value, i))
                              .arg(i + 1),
                          QStringLiteral("值只能是数字，第 %2 个字符 %1 不是数字")
                              .arg(describeChar(e.value, i))
                              .arg(i + 1));
        return refuse(e.ai, Gs1Fault::Charset,
                      Tr::tr("%1 at character %2 is not in the GS1 character set 82 "
                             "(A-Z a-z 0-9 and !\"%&'()*+,-./:;<=>?_)")
                          .arg(describeChar(e.value, i))
                          .arg(i + 1),
                      QStringLiteral("第 %2 个字符 %1 不在 GS1 字符集 82 中"
                                     "（A-Z a-z 0-9 和 !\"%&'()*+,-./:;<=>?_）")
                          .arg(describeChar(e.value, i))
                          .arg(i + 1));
    }
    const int given = int(e.value.size());
    // With "+" the user leaves out the check digit, so a fixed 18-digit SSCC expects 17 here.
    const int want = rule->maxLength - (compute ? 1 : 0);
    if (rule->fixedLength && given != want)
        return refuse(e.ai, Gs1Fault::Length,
                      Tr::tr("the value needs %1 digits%2, not %3")
                          .arg(want)
                          .arg(compute ? Tr::tr(" (the check digit is computed)") : QString())
                          .arg(given),
                      QStringLiteral("值需要 %1 位数字%2，而不是 %3 位")
                          .arg(want)
                          .arg(compute ? QStringLiteral("（校验位由程序计算）") : QString())
                          .arg(given));
    // Variable-length values must hold at least one character; an element like "(10)" immediately
    // followed by the next AI is refused as empty.
    if (!rule->fixedLength && (given < 1 || given > want))
        return refuse(
            e.ai, Gs1Fault::Length,
            given < 1
                ? Tr::tr("the value is empty")
                : Tr::tr("the value holds at most %1 characters, not %2").arg(want).arg(given),
            given < 1 ? QStringLiteral("值为空")
                      : QStringLiteral("值最多 %1 个字符，而不是 %2 个").arg(want).arg(given));
    if (rule->content == CheckDigit) {
        if (compute) {
            // The charset and length checks above guarantee only digits here, so gs1CheckDigit
            // cannot return -1. The appended digit makes the value full length, and the caller
            // then stores it.
            e.value += QChar(u'0' + gs1CheckDigit(e.value));
        } else {
            // Fixed length ensures at least one character to chop. Example: "123456789012345675"
            // splits into the first 17 digits and a last digit of 5, which are compared.
            const int right = gs1CheckDigit(QStringView(e.value).chopped(1));
            const int last = e.value.back().digitValue();
            if (right != last)
                return refuse(
                    e.ai, Gs1Fault::CheckDigit,
                    Tr::tr("the check digit of %1 is %2; it should be %3")
                        .arg(e.value)
                        .arg(last)
                        .arg(right),
                    QStringLiteral("%1 的校验位是 %2，应为 %3").arg(e.value).arg(last).arg(right));
        }
    }
    if (rule->content == Date)
        return checkDate(e.ai, e.value);
    return std::nullopt;
}

// The AI opening at text[at] == '(': "(00)" or "(00+)". Its length (with both parentheses),
// or 0 when the parentheses hold something else.
qsizetype aiOpening(QStringView text, qsizetype at, QString& ai, bool& compute) {
    qsizetype i = at + 1;
    // Collects at most four digits. If a fifth digit follows, text[i] is that digit rather than
    // ')' and the opening is refused.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - at <= 4)
        ++i;
    const qsizetype digits = i - at - 1;
    // The "+" must sit directly between the digits and ')'. The text at `at` is not inspected, so
    // callers must make sure it is '('.
    compute = i < text.size() && text[i] == u'+';
    if (compute)
        ++i;
    if (digits < 2 || digits > 4 || i >= text.size() || text[i] != u')')
        return 0;
    ai = text.mid(at + 1, digits).toString();
    // The returned length covers '(' through ')': "(00)" gives 4 and "(00+)" gives 5.
    return i + 1 - at;
}

// Dereferences without a test; callers pass only AIs that have already passed checkElement.
const Gs1AiRule& ruleOf(const QString& ai) {
    return *findGs1Ai(ai);
}

} // namespace

// The span views the constant table, so its rows live for the whole program.
std::span<const Gs1AiRule> gs1AiTable() {
    return kTable;
}

const Gs1AiRule* findGs1Ai(QStringView ai) {
    // Rejects anything that cannot be an AI before scanning the table, so every row compared has
    // the same digit-only shape.
    if (ai.size() < 2 || ai.size() > 4 || !allDigits(ai))
        return nullptr;
    for (const Gs1AiRule& s : kTable) {
        const QLatin1StringView first(s.ai);
        // A row matches when all but the last digit agree and the last digit lies within count.
        // For example, "3102" matches row "3100" (offset 2 < 6), and "95" matches row "91" (offset
        // 4 < 9).
        if (first.size() != ai.size() || ai.left(ai.size() - 1) != first.left(first.size() - 1))
            continue;
        const int offset = ai.back().unicode() - first.back().unicode();
        if (offset >= 0 && offset < s.count)
            return &s;
    }
    return nullptr;
}

int gs1CheckDigit(QStringView digits) {
    if (digits.isEmpty() || !allDigits(digits))
        return -1;
    int sum = 0;
    int weight = 3;
    // Weights alternate 3, 1, 3, … starting from the rightmost digit. For "12345": 5·3 + 4·1 + 3·3
    // + 2·1 + 1·3 = 33, and (10 − 3) % 10 = 7.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += weight * (digits[i].unicode() - u'0');
        weight = 4 - weight;
    }
    // The outer % 10 turns a sum that is already a multiple of 10 into 0 instead of 10.
    return (10 - sum % 10) % 10;
}

// No separators are written; zint works out FNC1 placement from the bracketed AIs itself.
QString Gs1Data::zintData() const {
    QString out;
    for (const Gs1Element& e : elements)
        out += u'[' + e.ai + u']' + e.value;
    return out;
}

QString Gs1Data::humanReadable() const {
    QStringList parts;
    for (const Gs1Element& e : elements)
        parts << QStringLiteral("(%1) %2").arg(e.ai, e.value);
    return parts.join(u' ');
}

std::variant<Gs1Data, Gs1Refusal> checkGs1(QStringView text, Gs1Symbol symbol, Gs1Pairing pairing) {
    // Attaches the span to a refusal. at and length are offsets into the original text, which is
    // where the designer marks the fault.
    const auto spanning = [](Gs1Refusal r, qsizetype at, qsizetype length) {
        r.at = at;
        r.length = length;
        return r;
    };
    const qsizetype whole = text.size();
    if (text.isEmpty())
        return refuse({}, Gs1Fault::Syntax, Tr::tr("the GS1 data is empty"),
                      QStringLiteral("GS1 数据为空"));
    QString ai;
    bool compute = false;
    qsizetype open = aiOpening(text, 0, ai, compute);
    // aiOpening does not test text[0] itself, so the explicit '(' test is what rejects text such
    // as "x00)…".
    if (text[0] != u'(' || open == 0)
        return spanning(
            refuse({}, Gs1Fault::Syntax,
                   Tr::tr("GS1 data begins with an AI in parentheses, as in \"(00)\"; it "
                          "begins with %1")
                       .arg(shortValue(text.left(8).toString())),
                   QStringLiteral("GS1 数据须以括号中的 AI 开头（如“(00)”），而不是 %1")
                       .arg(shortValue(text.left(8).toString()))),
            0, whole);
    Gs1Data data;
    // Records where each element's "(AI)" begins and how long it is, so a pairing refusal can
    // later point at the opening of the offending element.
    std::vector<std::pair<qsizetype, qsizetype>> openings; // of each element: at, length
    qsizetype opened = 0;
    // opened is the index of the current element's '('; at is the index where its value starts.
    qsizetype at = open;
    for (;;) {
        qsizetype end = at;
        QString nextAi;
        bool nextCompute = false;
        qsizetype nextOpen = 0;
        while (end < text.size()) {
            // A ')' inside a value, or a '(' that does not open a well-formed AI, refuses with a
            // span from the value start through the offending character. aiOpening is evaluated
            // only for '(' because of the short-circuit, and when it succeeds it leaves nextOpen
            // set for the advance below.
            if (text[end] == u')' ||
                (text[end] == u'(' && (nextOpen = aiOpening(text, end, nextAi, nextCompute)) == 0))
                return spanning(refuse(ai, Gs1Fault::Parenthesis,
                                       Tr::tr("the value holds \"%1\" at character %2; "
                                              "parentheses open and close AIs only")
                                           .arg(text[end])
                                           .arg(end - at + 1),
                                       QStringLiteral("值的第 %2 个字符是“%1”；括号只用于标出 AI")
                                           .arg(text[end])
                                           .arg(end - at + 1)),
                                at, end + 1 - at);
            if (text[end] == u'(')
                break;
            ++end;
        }
        // Taken by value so that checkElement can append a computed check digit before the element
        // is stored.
        Gs1Element e{ai, text.mid(at, end - at).toString()};
        if (auto r = checkElement(e, compute)) {
            const bool aiFault =
                r->fault == Gs1Fault::UnknownAi || r->fault == Gs1Fault::NoCheckDigit;
            // AI-level faults point at the "(AI)" or "(AI+)" opening; every other fault points at
            // the value, which may be empty.
            return aiFault ? spanning(*r, opened, at - opened) : spanning(*r, at, end - at);
        }
        data.elements.push_back(std::move(e));
        openings.emplace_back(opened, at - opened);
        if (end >= text.size())
            break;
        ai = nextAi;
        compute = nextCompute;
        opened = end;
        // The next value starts right after the opening that stopped the scan, for example five
        // characters past end for "(00+)".
        at = end + nextOpen;
    }

    // elements always holds at least one element here, because the loop pushes an element before
    // it can exit.
    const auto last = data.elements.size() - 1;
    for (std::size_t i = 0; i < data.elements.size(); ++i) {
        const Gs1Element& e = data.elements[i];
        // For example, (00)<18 digits>(10)ABC counts 2 + 18 = 20 with no FNC1, since 00 has a
        // predefined length, then adds 2 + 3 for the last element, giving 25.
        data.dataCharacters += int(e.ai.size() + e.value.size());
        if (i != last && !ruleOf(e.ai).predefinedLength)
            ++data.dataCharacters; // FNC1 separator
        // Tested after each element, so the AI named is the one at which the running count first
        // passes 48, even though the span covers the whole text.
        if (symbol == Gs1Symbol::Gs1_128 && data.dataCharacters > kGs1_128MaxDataCharacters)
            return spanning(
                refuse(e.ai, Gs1Fault::TooManyCharacters,
                       Tr::tr("GS1-128 holds at most %1 data characters, and the data "
                              "reaches %2 here (AIs, values and separators counted)")
                           .arg(kGs1_128MaxDataCharacters)
                           .arg(data.dataCharacters),
                       QStringLiteral("GS1-128 最多容纳 %1 个数据字符，数据到此已达 %2 个"
                                      "（AI、值和分隔符均计入）")
                           .arg(kGs1_128MaxDataCharacters)
                           .arg(data.dataCharacters)),
                0, whole);
    }
    if (pairing == Gs1Pairing::Check) {
        if (auto r = checkGs1Pairs(data.elements)) {
            if (r->fault == Gs1Fault::Repeated)
                return spanning(*r, 0, whole);
            std::size_t i = 0;
            // Pairing refusals name an AI that comes from the elements, so this loop always stops,
            // at the first element with that AI, which is the one checkGs1Pairs judged.
            while (data.elements[i].ai != r->ai)
                ++i;
            return spanning(*r, openings[i].first, openings[i].second);
        }
    }
    return data;
}

std::optional<Gs1Refusal> checkGs1Pairs(std::span<const Gs1Element> elements) {
    // Each AI once, in the order of its first element: the rules below then cost the number
    // of distinct AIs (at most the table's), not the square of a long element list.
    std::vector<Gs1Element> distinct;
    QHash<QString, qsizetype> seen;
    // Maps each AI to its index in distinct. A repeat with the same value is accepted and dropped;
    // a repeat with a different value is compared against the first occurrence's value.
    for (const Gs1Element& e : elements) {
        const auto it = seen.constFind(e.ai);
        if (it == seen.cend()) {
            seen.insert(e.ai, qsizetype(distinct.size()));
            distinct.push_back(e);
            continue;
        }
        const QString& first = distinct[std::size_t(*it)].value;
        if (first != e.value)
            return refuse(e.ai, Gs1Fault::Repeated,
                          Tr::tr("given twice with different values (%1 and %2)")
                              .arg(shortValue(first), shortValue(e.value)),
                          QStringLiteral("出现两次且值不同（%1 和 %2）")
                              .arg(shortValue(first), shortValue(e.value)));
    }
    const auto present = [&](QStringView pattern) {
        return std::any_of(distinct.begin(), distinct.end(),
                           [&](const Gs1Element& e) { return matches(pattern, e.ai); });
    };
    for (const Gs1Element& e : distinct) {
        const Gs1AiRule* rule = findGs1Ai(e.ai);
        if (!rule)
            continue; // refused by checkElement already
        // Groups separated by ';' are all required, while alternatives within a group are
        // either-or. "00;02" for AI 37 needs both 00 and 02, whereas "01 02" needs one of them.
        for (const QString& group : words(QString::fromLatin1(rule->needs), u';')) {
            const QStringList alternatives = words(group, u' ');
            // present matches patterns, so a requirement written as "310n" is met by any AI in
            // that row.
            if (std::any_of(alternatives.begin(), alternatives.end(), present))
                continue;
            QStringList names;
            for (const QString& a : alternatives)
                names << QStringLiteral("(%1)").arg(a);
            return refuse(
                e.ai, Gs1Fault::Requires,
                Tr::tr("GS1 allows it only together with AI %1")
                    .arg(names.join(QStringLiteral(" or "))),
                QStringLiteral("GS1 规定它必须与 AI %1 一起使用").arg(names.join(u" 或 ")));
        }
        for (const QString& pattern : words(QString::fromLatin1(rule->excludes), u' ')) {
            // Skipping the element's own AI stops "310n" from refusing 3102 because of itself, yet
            // 3102 together with 3103 is still refused. The first distinct AI in input order that
            // breaks a rule is the one reported.
            for (const Gs1Element& other : distinct)
                if (other.ai != e.ai && matches(pattern, other.ai))
                    return refuse(
                        e.ai, Gs1Fault::Excludes,
                        Tr::tr("GS1 does not allow it together with AI (%1)").arg(other.ai),
                        QStringLiteral("GS1 不允许它与 AI (%1) 一起使用").arg(other.ai));
        }
    }
    return std::nullopt;
}

} // namespace tessreport
