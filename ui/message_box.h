// Every message box of the program goes through here, so tests can read the text and answer.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tessmark {

namespace message_box {

enum class Buttons { Ok, OkCancel, YesNo, Choices };
enum class Icon { None, Information, Warning, Question, Critical };
// Choice1.. answer a box of Buttons::Choices: its first, second, third button.
enum class Answer { Ok, Cancel, Yes, No, Choice1, Choice2, Choice3 };

struct Request {
    QWidget* parent = nullptr;
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    Answer defaultAnswer = Answer::Ok; // for Buttons::Choices also the answer of Esc
    QStringList choices;               // Buttons::Choices: the buttons' texts, at most three
};

using Handler = std::function<Answer(const Request&)>;

Answer ask(const Request& request);
// A plain box with one OK button.
void show(QWidget* parent, const QString& text, Icon icon = Icon::None);
// OK/Cancel question; true on OK.
bool confirm(QWidget* parent, const QString& text, Icon icon);
// Yes/No question with No as the default button; true only on Yes.
bool askYesNo(QWidget* parent, const QString& text);
// A question with up to three buttons of its own; the index of the one chosen. safeChoice is the
// default button and what Esc or the close box answer.
int choose(QWidget* parent, const QString& text, const QStringList& choices, int safeChoice);

// Puts handler in place of the real boxes (tests); an empty handler brings them back.
// Returns the handler that was in place.
Handler setHandler(Handler handler);

} // namespace message_box

} // namespace tessmark
