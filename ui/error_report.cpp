#include "error_report.h"

#include "db_error.h"
#include "message_box.h"

namespace tessmark {

namespace error_report {

namespace {

// Where the user changes host, port, user and password.
const QString kWhereSettings = QStringLiteral("设置菜单（齿轮按钮）里的“连接设置…”");

QString withDetail(const QString& sentence, const QString& detail) {
    if (detail.trimmed().isEmpty())
        return sentence;
    return sentence + QStringLiteral("\n\n详细信息：") + detail.trimmed();
}

bool hasChinese(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

QString sentence(DbFailure kind) {
    switch (kind) {
    case DbFailure::Unreachable:
        return QStringLiteral("无法连接数据库服务器。请检查网络是否通畅、服务器是否在运行，以及%1"
                              "中的服务器地址和端口，然后再试。")
            .arg(kWhereSettings);
    case DbFailure::LoginRefused:
        return QStringLiteral("数据库服务器拒绝了登录：用户名或密码不对，或者不允许这台电脑登录。"
                              "请在%1中改正用户名和密码，然后再试；仍然不行就请联系管理员。")
            .arg(kWhereSettings);
    case DbFailure::Missing:
        return QStringLiteral(
                   "数据库服务器上缺少程序需要的数据库或数据表。请检查%1中的端口，或联系管理员。")
            .arg(kWhereSettings);
    case DbFailure::NoRights:
        return QStringLiteral("数据库用户没有做这项操作的权限。请联系管理员。");
    case DbFailure::Other:
        break;
    }
    return QStringLiteral("数据库操作没有完成。请再试一次；如果问题一直存在，请联系管理员。");
}

} // namespace

DbFailure classify(const DbError& e) {
    switch (e.code()) {
    case 1040: // too many connections
    case 1927: // connection killed
    case 2002: // cannot connect (local socket or refused)
    case 2003: // cannot connect to the host
    case 2005: // unknown host
    case 2006: // server gone away
    case 2013: // connection lost during a query
    case 2055: // connection lost (extended)
    case 4031: // idle connection closed by the server
        return DbFailure::Unreachable;
    case 1045: // access denied for user (password)
    case 1130: // host not allowed to connect
        return DbFailure::LoginRefused;
    case 1049: // unknown database
    case 1146: // table does not exist
        return DbFailure::Missing;
    case 1044: // access denied to the database
    case 1142: // command denied on a table
    case 1143: // command denied on a column
    case 1227: // privilege needed
        return DbFailure::NoRights;
    default:
        return DbFailure::Other;
    }
}

bool isConnectionFailure(const DbError& e) {
    const DbFailure kind = classify(e);
    return kind == DbFailure::Unreachable || kind == DbFailure::LoginRefused ||
           kind == DbFailure::Missing;
}

QString text(const std::exception& e) {
    if (const auto* explained = dynamic_cast<const ExplainedDbError*>(&e))
        return withDetail(explained->message(), explained->detail());
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return withDetail(sentence(classify(*db)), db->message());
    const QString what = QString::fromUtf8(e.what());
    // The program's own errors are already a sentence for the user.
    if (hasChinese(what))
        return what;
    return withDetail(
        QStringLiteral("出现了意外的错误，这一步没有完成。请再试一次；如果问题一直存在，请把下面的"
                       "信息告诉管理员。"),
        what);
}

QString fileServerText(const QString& failed, const QString& detail) {
    // The program's own reasons (no signature, no such file) already say what is wrong.
    if (hasChinese(detail))
        return failed + QStringLiteral("：") + detail.trimmed();
    return withDetail(failed + QStringLiteral("：文件服务器没有完成这项操作。请检查网络是否通畅，"
                                              "以及%1中文件服务器的端口、用户和密码，然后再试；"
                                              "如果问题一直存在，请联系管理员。")
                                   .arg(kWhereSettings),
                      detail);
}

void showCurrent(QWidget* parent) {
    QString message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = text(e);
    } catch (...) {
        message = QStringLiteral("出现了未知的错误，这一步没有完成。请再试一次。");
    }
    message_box::show(parent, message, message_box::Icon::Critical);
}

} // namespace error_report

} // namespace tessmark
