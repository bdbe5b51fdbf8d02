#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tessmark {

namespace message_box {

namespace {

Handler& handlerSlot() {
    static Handler handler;
    return handler;
}

QMessageBox::StandardButton toButton(Answer a) {
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Choice1:
    case Answer::Choice2:
    case Answer::Choice3:
        break; // buttons of their own, not standard ones
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon toIcon(Icon i) {
    switch (i) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

constexpr Answer kChoices[] = {Answer::Choice1, Answer::Choice2, Answer::Choice3};

Answer realChoiceBox(const Request& r) {
    QMessageBox box(toIcon(r.icon), QApplication::applicationDisplayName(), r.text,
                    QMessageBox::NoButton, r.parent);
    QList<QAbstractButton*> buttons;
    for (const QString& text : r.choices)
        buttons << box.addButton(text, QMessageBox::ActionRole);
    for (qsizetype i = 0; i < buttons.size() && i < 3; ++i) {
        if (kChoices[i] == r.defaultAnswer) {
            box.setDefaultButton(qobject_cast<QPushButton*>(buttons[i]));
            box.setEscapeButton(buttons[i]);
        }
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen >= 0 && chosen < 3 ? kChoices[chosen] : r.defaultAnswer;
}

Answer realBox(const Request& r) {
    if (r.buttons == Buttons::Choices)
        return realChoiceBox(r);
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (r.buttons == Buttons::OkCancel)
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
    else if (r.buttons == Buttons::YesNo)
        buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(toIcon(r.icon), QApplication::applicationDisplayName(), r.text, buttons,
                    r.parent);
    box.setDefaultButton(toButton(r.defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        break;
    }
    // Esc or the close box: the refusing answer of the box.
    if (r.buttons == Buttons::YesNo)
        return Answer::No;
    return r.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

} // namespace

Answer ask(const Request& request) {
    // A copy, so a handler may replace itself while it runs.
    Handler h = handlerSlot();
    return h ? h(request) : realBox(request);
}

void show(QWidget* parent, const QString& text, Icon icon) {
    ask({parent, text, Buttons::Ok, icon, Answer::Ok, {}});
}

bool confirm(QWidget* parent, const QString& text, Icon icon) {
    return ask({parent, text, Buttons::OkCancel, icon, Answer::Ok, {}}) == Answer::Ok;
}

bool askYesNo(QWidget* parent, const QString& text) {
    return ask({parent, text, Buttons::YesNo, Icon::Question, Answer::No, {}}) == Answer::Yes;
}

int choose(QWidget* parent, const QString& text, const QStringList& choices, int safeChoice) {
    Request r{parent, text, Buttons::Choices, Icon::Question, kChoices[safeChoice], choices};
    const Answer a = ask(r);
    for (int i = 0; i < 3; ++i)
        if (kChoices[i] == a)
            return i;
    return safeChoice;
}

Handler setHandler(Handler handler) {
    Handler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

} // namespace message_box

} // namespace tessmark
