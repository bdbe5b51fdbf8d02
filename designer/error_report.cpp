#include "error_report.h"

#include "db_error.h"
#include "message_box.h"

namespace error_report {

QString text(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

void showCurrent(QWidget* parent) {
    QString message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = text(e);
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    message_box::show(parent, message, message_box::Icon::Critical);
}

} // namespace error_report
