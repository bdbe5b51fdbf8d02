// A sentence in the two languages production texts are read in: English for the command line
// and the print service under other locales, Chinese for the windows (and zh_* locales).
#pragma once

#include <QString>
#include <stdexcept>

namespace tessmark {

struct TwoLanguages {
    QString english;
    QString chinese;
    bool operator==(const TwoLanguages&) const = default;
};

// A refusal the production code raises where the caller cannot go on (a counter that outgrows
// its width, a malformed batch item); what() is the English text.
class ProductionError : public std::runtime_error {
public:
    explicit ProductionError(TwoLanguages text)
        : std::runtime_error(text.english.toStdString())
        , text_(std::move(text)) {}
    const TwoLanguages& text() const { return text_; }

private:
    TwoLanguages text_;
};

} // namespace tessmark
