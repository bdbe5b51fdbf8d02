// Every message box of the program goes through here, so tests can read the text and answer.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace message_box {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Warning, Question, Critical };
enum class Answer { Ok, Cancel, Yes, No };

struct Request {
    QWidget* parent = nullptr;
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    Answer defaultAnswer = Answer::Ok;
};

using Handler = std::function<Answer(const Request&)>;

Answer ask(const Request& request);
// A plain box with one OK button.
void show(QWidget* parent, const QString& text, Icon icon = Icon::None);
// OK/Cancel question; true on OK.
bool confirm(QWidget* parent, const QString& text, Icon icon);
// Yes/No question with No as the default button; true only on Yes.
bool askYesNo(QWidget* parent, const QString& text);

// Puts handler in place of the real boxes (tests); an empty handler brings them back.
// Returns the handler that was in place.
Handler setHandler(Handler handler);

} // namespace message_box
