// The application object: errors escaping an event handler are shown, and the program goes on.
#pragma once

#include <QApplication>

namespace tessmark {

class TessmarkApplication : public QApplication {
    Q_OBJECT
public:
    TessmarkApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tessmark
