// The template model of the report component: plain value types, no widgets, no I/O.
//
// A Template is a label (size, margins, background), its parameters and its objects in z-order
// (first drawn first). Every length is in millimetres, font sizes in points (1/72 inch on
// paper). Every struct copies and compares by value (operator==), so a designer can keep
// snapshots for undo and compare them to know whether anything changed.
//
// Each struct carries `extra`: the JSON keys this version does not know. They are written back
// unchanged, so keys a newer designer adds without a new format version survive a round trip
// through this one (a newer format version is refused, see template_format.h).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace tessreport {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Text with fields: any mix of literal text and [#{name}#].
struct TextData {
    QString text;
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = false;
    // Shrinks the font (never grows it) until the text fits its box.
    bool autoShrink = false;
    double borderWidth = 0; // mm; 0 = no border
    QColor borderColor = Qt::black;
    QColor background; // invalid = transparent
    bool operator==(const TextData&) const = default;
};

enum class Symbology {
    Code128,
    Ean13,
    QrCode,
    DataMatrix,
    Code39,
    Gs1_128,
    Gs1DataMatrix,
    Gs1QrCode
};

struct BarcodeData {
    Symbology symbology = Symbology::Code128;
    QString data; // may hold fields
    bool showText = true;
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 8; // points, human-readable text
    QColor color = Qt::black;
    QColor background; // invalid = transparent
    bool operator==(const BarcodeData&) const = default;
};

// Line from the box's top-left to its bottom-right corner (a zero width or height gives a
// vertical or horizontal line; rotation 90 gives the rising diagonal).
struct LineData {
    double strokeWidth = 0.3; // mm
    QColor color = Qt::black;
    bool operator==(const LineData&) const = default;
};

struct RectangleData {
    double strokeWidth = 0.3; // mm; 0 = no outline
    QColor color = Qt::black; // outline
    QColor fill;              // invalid = no fill
    double cornerRadius = 0;  // mm
    bool operator==(const RectangleData&) const = default;
};

struct EllipseData {
    double strokeWidth = 0.3;
    QColor color = Qt::black;
    QColor fill;
    bool operator==(const EllipseData&) const = default;
};

enum class ImageFormat { Png, Svg };

// The picture is stored inside the template.
struct ImageData {
    ImageFormat format = ImageFormat::Png;
    QByteArray data; // raw file bytes (base64 only in the JSON text)
    bool keepAspect = true;
    bool operator==(const ImageData&) const = default;
};

enum class ObjectKind { Text, Barcode, Line, Rectangle, Ellipse, Image };

using ObjectData =
    std::variant<TextData, BarcodeData, LineData, RectangleData, EllipseData, ImageData>;

// One object on the label. (x, y, width, height) is the box as it appears on the label; the
// content is drawn rotated inside it, so at 90 or 270 degrees the content's own width is the
// box's height.
struct ReportObject {
    QString name;
    double x = 0;
    double y = 0;
    double width = 10;
    double height = 10;
    int rotation = 0;    // 0, 90, 180 or 270, clockwise
    bool visible = true; // hidden objects stay in the template but are not laid out
    bool locked = false; // the designer does not move or resize a locked object
    ObjectData data;
    QJsonObject extra;

    ObjectKind kind() const { return static_cast<ObjectKind>(data.index()); }
    template <class T> T* as() { return std::get_if<T>(&data); }
    template <class T> const T* as() const { return std::get_if<T>(&data); }
    bool operator==(const ReportObject&) const = default;
};

enum class ParameterType { Text, Integer, Float, DateTime };

// An SSCC (GS1 AI 00) built from a counter: extension digit, the company prefix (a setting of
// the printing station), the counter zero-padded to fill 16 digits, the check digit.
struct ParameterSscc {
    int extension = 0; // 0-9
    QJsonObject extra = {};
    bool operator==(const ParameterSscc&) const = default;
};

// A parameter whose value is the next number of a named counter kept by the program (never
// given by the request): prefix, then the number zero-padded to `width` digits (0: as many as
// it has), one sequence per batch item when `perBatch`. The component only carries the
// definition; numbers are taken by the program when a job prints.
struct ParameterCounter {
    QString name;
    QString prefix;
    int width = 0;
    bool perBatch = false;
    std::optional<ParameterSscc> sscc =
        std::nullopt; // then no prefix or width: the SSCC fixes them
    QJsonObject extra = {};
    bool operator==(const ParameterCounter&) const = default;
};

// What a counter definition may hold: the name is a key of the program's counter table.
inline constexpr int kMaxCounterNameChars = 100;
inline constexpr int kMaxCounterWidth = 18; // every 64-bit number of up to 18 digits fits
// Why `c` cannot be kept or printed exactly, or empty.
QString counterProblem(const ParameterCounter& c);

// A value filled in by name when printing. `format` is a number pattern ("#,##0.00") for
// Integer/Float, a date pattern ("yyyy-MM-dd") for DateTime, unused for Text. `sample` is
// what the viewer and the designer show.
struct Parameter {
    QString name;
    ParameterType type = ParameterType::Text;
    QString format;
    QString sample;
    QJsonObject extra;
    // The value comes from this counter. Last, with its default, so the brace initialisers of
    // parameters without one stay as they are.
    std::optional<ParameterCounter> counter = std::nullopt;
    bool operator==(const Parameter&) const = default;
};

struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const Margins&) const = default;
};

struct Label {
    double width = 100; // mm
    double height = 70; // mm
    Margins margins;
    QColor background = Qt::white; // invalid = transparent
    QJsonObject extra;
    bool operator==(const Label&) const = default;
};

struct Template {
    Label label;
    std::vector<Parameter> parameters;
    std::vector<ReportObject> objects; // z-order: first is drawn first
    QJsonObject extra;
    bool operator==(const Template&) const = default;

    // Nothing to print.
    bool isEmpty() const { return objects.empty(); }
    const Parameter* parameter(const QString& name) const;
    Parameter* parameter(const QString& name);
    // "text", "barcode", ... as in the JSON format.
    static QString kindName(ObjectKind kind);
    // "文本", "条码", ... as the designer and the change summary name a kind to the user.
    static QString kindLabel(ObjectKind kind);
};

// Field syntax inside texts and barcode data.
inline constexpr QStringView kFieldOpen = u"[#{";
inline constexpr QStringView kFieldClose = u"}#]";

// A text split into literal pieces and field names, in order.
struct TextPiece {
    QString text;
    bool isField = false; // then text is the field's name
    bool operator==(const TextPiece&) const = default;
};
std::vector<TextPiece> splitFields(const QString& text);
// The names of the fields of a text, in order of appearance, without repeats.
QStringList fieldNames(const QString& text);
// Why the fields of `text` cannot be filled in from `t`'s parameters, or empty: a mark opened
// and never closed, a mark inside a mark, a field that names no parameter. Positions are
// characters of `text`, counted from 1.
QString fieldMarkProblem(const QString& text, const Template& t);

} // namespace tessreport
