// The GS1 element editor of the barcode properties: the data of a GS1 barcode as a list of
// (AI, value or field) rows, the AI picked by its Chinese name, each row checked as it is typed
// (by report/core/gs1, with the parameters' sample values in place of the fields). It writes the
// data text "(00)…(10)[#{完整批号}#]…" and reads it back.
#pragma once

#include "core/model.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tessreport {

struct Gs1Row {
    QString ai;
    bool computeCheckDigit = false; // "(00+)": the check digit is appended when it prints
    QString value;                  // may hold fields
    bool operator==(const Gs1Row&) const = default;
};

// "(00)123(10)[#{批号}#]" as rows; nullopt when the text is not (AI)value... from its start.
// A parenthesis inside a field's name is the name's, never an AI.
std::optional<std::vector<Gs1Row>> parseGs1Rows(const QString& data);
QString composeGs1Rows(const std::vector<Gs1Row>& rows);
// "00 系列货运包装箱代码 (SSCC)", "3102 净重（千克，两位小数）": how the AI list names an AI.
QString gs1AiLabel(const QString& ai);
// Every AI the list offers, in order.
QStringList gs1AiChoices();

class Gs1ElementEditor : public QWidget {
    Q_OBJECT
public:
    explicit Gs1ElementEditor(QWidget* parent = nullptr);

    // Shows `data` of a barcode of symbology `s` in template `t` (the parameters give the sample
    // values the check uses). Rows being edited stay as they are when the data is what they make.
    void show(const QString& data, Symbology s, const Template& t);
    std::vector<Gs1Row> rows() const;
    // The check line of every row, then the whole data's.
    QStringList checks() const;

signals:
    // The data text the rows now make (a row added, removed or changed).
    void dataEdited(const QString& data);

private:
    void rebuild(const std::vector<Gs1Row>& rows);
    void addRow(const Gs1Row& row);
    void edited();
    void recheck();

    QVBoxLayout* rowsBox;
    QLabel* note;  // why the data cannot be shown as rows
    QLabel* whole; // the check of the whole data
    QString shown; // the data the rows make
    Symbology symbology = Symbology::Gs1_128;
    Template templ;
};

} // namespace tessreport
