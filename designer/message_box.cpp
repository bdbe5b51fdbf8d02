#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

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

Answer realBox(const Request& r) {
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
    ask({parent, text, Buttons::Ok, icon, Answer::Ok});
}

bool confirm(QWidget* parent, const QString& text, Icon icon) {
    return ask({parent, text, Buttons::OkCancel, icon, Answer::Ok}) == Answer::Ok;
}

bool askYesNo(QWidget* parent, const QString& text) {
    return ask({parent, text, Buttons::YesNo, Icon::Question, Answer::No}) == Answer::Yes;
}

Handler setHandler(Handler handler) {
    Handler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

} // namespace message_box
