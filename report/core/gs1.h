// GS1 element strings: checked before a GS1 barcode prints, because a wrong one books the
// wrong goods in the customer's warehouse, which is worse than no barcode at all.
//
// A template writes the data with the AIs in parentheses, fields allowed inside an element:
//     (00)[#{SSCC}#](10)[#{完整批号}#](3102)[#{净重}#](11)261217
// After the fields are filled, checkGs1() parses that text and checks every element: the AI
// is one we know (gs1AiTable()), the value has the AI's length and character set, check
// digits are right, dates are real dates, the AIs' pairing rules hold and the whole fits
// the symbol. The answer is the elements, or a refusal naming the AI and the reason.
//
// Check digit computed for the user: an AI written with a "+", as in "(00+)[#{SSCC}#]", takes
// its value without the check digit (17 digits for an SSCC) and gets the digit appended. The
// "+" is allowed only on AIs that end in a check digit (00, 01, 02, 402, 410–417). Without
// it, the full value is expected and its check digit must be right: a value one digit short
// is refused, never completed on a guess.
//
// A value cannot hold "(" or ")": in this notation they open and close an AI. The GS1
// character set 82 has them, but no carton label of ours needs them, and telling a
// parenthesis in a batch number from the next AI would be a guess.
//
// Pairing rules are GS1's own mandatory associations and invalid pairs, restricted to the AIs
// of our table: they hold over everything a carton carries, so a label with several GS1
// barcodes checks them over all its elements (checkGs1Pairs) and each symbol with
// Gs1Pairing::Skip.
#pragma once

#include "problems.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace tessreport {

enum class Gs1CharSet {
    Numeric, // 0-9
    Cset82,  // GS1 AI encodable character set 82: ! " % & ' ( ) * + , - . / 0-9 : ; < = > ?
             // A-Z _ a-z
};

enum class Gs1Content {
    Plain,
    CheckDigit, // the last digit is the GS1 mod-10 check digit of the others
    Date,       // YYMMDD; DD 00 means "no day given"
};

// One row of the AI table: one AI, or a run of AIs whose last digit is the decimal point's
// position (3100–3105 is one row with `count` 6).
struct Gs1AiRule {
    const char* ai;     // the first AI of the row
    int count;          // AIs in the row: ai, ai+1, ...
    const char* title;  // GS1's data title: "SSCC", "BATCH/LOT"
    const char* nameZh; // the name the designer shows
    bool fixedLength;
    int maxLength; // the value's length: exact when fixed, else 1..maxLength
    Gs1CharSet charset;
    Gs1Content content;
    // In GS1's table of predefined lengths: no FNC1 after it even when more follows.
    bool predefinedLength;
    // Mandatory associations: groups separated by ';', each a list of AIs of which one must
    // be present; "310n" stands for any AI of that row.
    const char* needs;
    // Invalid pairs: none of these may be present with it.
    const char* excludes;
};

// The AIs we support, in AI order.
std::span<const Gs1AiRule> gs1AiTable();
// The row that holds `ai` (2 to 4 digits), or null.
const Gs1AiRule* findGs1Ai(QStringView ai);

// GS1 mod-10 check digit of `digits` (the key without its check digit): weights 3, 1, 3, ...
// from the right. -1 when `digits` is empty or holds anything but 0-9.
int gs1CheckDigit(QStringView digits);

struct Gs1Element {
    QString ai;
    QString value; // with its check digit, also when it was computed
    bool operator==(const Gs1Element&) const = default;
};

enum class Gs1Fault {
    Syntax,            // not "(AI)value..." at all
    UnknownAi,         // not in our table
    Parenthesis,       // "(" or ")" inside a value
    Length,            // wrong length (or empty)
    Charset,           // a character the AI does not allow
    CheckDigit,        // a wrong check digit
    NoCheckDigit,      // "+" on an AI without a check digit
    Date,              // not a real date
    Requires,          // a mandatory partner AI is missing
    Excludes,          // an AI that may not appear with it is present
    Repeated,          // the same AI twice with different values
    TooManyCharacters, // more data characters than the symbol holds
};

// Why the data cannot print: the AI it is about (empty when none is), the reason in English
// (as problems.h carries reasons, for the command line, the service and the logs) and in
// Chinese (for the designer and the viewer).
struct Gs1Refusal {
    QString ai;
    Gs1Fault fault = Gs1Fault::Syntax;
    QString reason;
    QString reasonZh;
    // The part of the checked text the refusal is about: the value for a fault of a value,
    // the "(AI)" for an unknown AI, a "+" where no check digit is or a pairing rule, and the
    // whole text for the symbol's size, an AI repeated or text that is no GS1 data. It tells
    // the template's fault from the values': a value is at fault when a field's text touches
    // the span (an empty field's position inside or at either end of it counts).
    qsizetype at = 0;
    qsizetype length = 0;
    // The refusal as a layout step reports it (ProblemKind::BarcodeData).
    Refusal refusal() const { return {ProblemKind::BarcodeData, reason}; }
};

enum class Gs1Symbol {
    Gs1_128,    // GS1-128: at most 48 data characters
    DataMatrix, // GS1 DataMatrix: its capacity is the encoder's to judge
    QrCode,     // GS1 QR Code: likewise
};

inline constexpr int kGs1_128MaxDataCharacters = 48;

enum class Gs1Pairing { Check, Skip };

struct Gs1Data {
    std::vector<Gs1Element> elements;
    // As GS1 counts them: the AIs' digits and the values, plus one FNC1 after every element
    // that is not last and not of a predefined length. The leading FNC1 is not counted.
    int dataCharacters = 0;

    // What zint's GS1 mode takes without GS1PARENS_MODE: "[00]123...[10]K2309-A1". Square
    // brackets, because no value can hold them (they are outside character set 82). Latin-1
    // by construction. Encode it with warn_level WARN_FAIL_ALL: zint 2.11 only warns about a
    // wrong check digit or date otherwise, and prints the symbol all the same.
    QString zintData() const;
    // The line under the bars: "(00) 123456789012345675 (10) K2309-A1".
    QString humanReadable() const;
};

// Parses and checks filled-in GS1 data for `symbol`.
std::variant<Gs1Data, Gs1Refusal> checkGs1(QStringView text, Gs1Symbol symbol,
                                           Gs1Pairing pairing = Gs1Pairing::Check);

// The pairing rules (mandatory associations, invalid pairs, an AI repeated with another
// value) over all the elements one carton carries. Null when they hold.
std::optional<Gs1Refusal> checkGs1Pairs(std::span<const Gs1Element> elements);

} // namespace tessreport
