/*
 * Builds SSCCs from a GS1 company prefix. checkCompanyPrefix refuses a prefix that is not all
 * ASCII digits within the allowed lengths. ssccSerialDigits turns a valid prefix into the number
 * of digits left for the serial. formatSscc joins the extension digit, the prefix, the zero-padded
 * serial and the GS1 check digit. Each of the later two checks the prefix first, so a bad setting
 * is reported by whichever is called.
 */
#include "sscc.h"

#include "core/gs1.h"

#include <algorithm>

namespace tessmark {

void checkCompanyPrefix(const QString& companyPrefix) {
    // Only ASCII 0-9 count, not other Unicode digits, and an empty prefix fails here.
    const bool digits =
        !companyPrefix.isEmpty() && std::all_of(companyPrefix.begin(), companyPrefix.end(),
                                                [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits || companyPrefix.size() < kMinCompanyPrefixDigits ||
        companyPrefix.size() > kMaxCompanyPrefixDigits)
        throw ProductionError(
            {QStringLiteral("The GS1 company prefix (setting gs1/company_prefix) is \"%1\"; an "
                            "SSCC needs one of %2 to %3 digits")
                 .arg(companyPrefix)
                 .arg(kMinCompanyPrefixDigits)
                 .arg(kMaxCompanyPrefixDigits),
             QStringLiteral("GS1 厂商识别代码（设置 gs1/company_prefix）为“%1”；SSCC 需要 %2 到 %3 "
                            "位数字")
                 .arg(companyPrefix)
                 .arg(kMinCompanyPrefixDigits)
                 .arg(kMaxCompanyPrefixDigits)});
}

int ssccSerialDigits(const QString& companyPrefix) {
    checkCompanyPrefix(companyPrefix);
    // The serial gets whatever room the prefix leaves, so each extra prefix digit takes one digit
    // from the serial.
    return kSsccPrefixAndSerialDigits - int(companyPrefix.size());
}

QString formatSscc(int extension, const QString& companyPrefix, qint64 serial) {
    const int room = ssccSerialDigits(companyPrefix);
    if (extension < 0 || extension > 9)
        throw ProductionError(
            {QStringLiteral("SSCC extension %1 is not a digit 0-9").arg(extension),
             QStringLiteral("SSCC 扩展位 %1 不是 0-9 的数字").arg(extension)});
    const QString number = QString::number(serial);
    // Serials start at 1, and a serial wider than the room is refused rather than cut. With room
    // R, serial 42 is padded with zeros to R digits, while 0 or a negative serial is refused.
    if (serial < 1 || number.size() > room)
        throw ProductionError(
            {QStringLiteral("SSCC serial %1 does not fit the %2 digits company prefix %3 leaves; "
                            "no more SSCCs can be made with this prefix")
                 .arg(number)
                 .arg(room)
                 .arg(companyPrefix),
             QStringLiteral(
                 "SSCC 序号 %1 超出厂商识别代码 %3 留下的 %2 位；此代码已无法再生成 SSCC")
                 .arg(number)
                 .arg(room)
                 .arg(companyPrefix)});
    // The check digit is computed over the extension, prefix and padded serial together, then
    // appended last.
    const QString key =
        QString::number(extension) + companyPrefix + number.rightJustified(room, QLatin1Char('0'));
    return key + QString::number(tessreport::gs1CheckDigit(key));
}

} // namespace tessmark
