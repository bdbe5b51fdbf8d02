// Why a label cannot be printed exactly, and the errors that carry it.
//
// A label is printed exactly as asked or not at all. Every reason not to print is a Problem
// naming the object and the reason; its `fromValues` says whether the values given when
// printing caused it (a data error: another row may print) or the template itself (literal
// data, the geometry, a picture, the label's size: no row can print).
#pragma once

#include <QString>
#include <stdexcept>

namespace tessreport {

enum class ProblemKind {
    Value,          // a value that does not parse as its parameter's type
    BarcodeData,    // data the symbology cannot hold exactly
    BarcodeModules, // modules narrower than the printable minimum at the output's resolution
    BarcodeFit,     // the symbol does not fit its box
    Image,          // a picture that does not decode or is too large
    TextFit,        // a text that does not fit its box
    TooLong,        // a text or barcode data longer than a label holds
    LabelSize,      // the label itself is larger than the largest label
    OutsideLabel,   // an object reaching past the label's edge, where it would be cut off
    Field,          // a field mark that is broken or names no parameter
    Empty,          // a template with nothing to print
    Character,      // a character that would not print as itself: no font has it, or an
                    // accent that would not sit on its letter
    Colour,         // a colour that one bit a dot cannot show, or a barcode not dark on light
};

// What a layout step found wrong with one object, before the object is known by name.
struct Refusal {
    ProblemKind kind;
    QString reason;
};

struct Problem {
    int object = -1; // index into Template::objects; -1 for the label itself
    QString objectName;
    QString objectKind; // "text", "barcode", ... as in the JSON format
    ProblemKind kind = ProblemKind::Value;
    bool fromValues = false;
    QString reason;

    // `barcode "箱号条码": reason`, or `label: reason`.
    QString message() const;
    bool operator==(const Problem&) const = default;
};

// A label that cannot be printed exactly. `problem` is set when an object (or the label) is
// the cause; its message is what() as well.
class LabelError : public std::runtime_error {
public:
    explicit LabelError(const std::string& message)
        : std::runtime_error(message) {}
    explicit LabelError(Problem p)
        : std::runtime_error(p.message().toStdString())
        , problem(std::move(p)) {}
    Problem problem;
};

// Caused by a value given when printing: a data error.
class ValueError : public LabelError {
public:
    using LabelError::LabelError;
};

// Caused by the template itself: nothing can be printed from it.
class TemplateError : public LabelError {
public:
    using LabelError::LabelError;
};

// Throws the error that fits the problem.
[[noreturn]] void throwProblem(const Problem& p);

} // namespace tessreport
