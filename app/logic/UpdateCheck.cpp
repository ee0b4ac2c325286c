/*
 * Turns the raw bytes of a version file into what the update dialog shows, and decides whether the
 * version named there is newer. Data flows from DecodeVersionFile to SplitResponseLines to
 * FieldsFromLines, while IsUpdateAvailable compares the first line with the program's own version
 * by way of VersionNumber. Two further functions supply the Arabic texts for failed transfers and
 * unexpected statuses. Nothing here keeps state between calls.
 */
#include "UpdateCheck.h"

#include <limits>
#include <string>

namespace tazu {
namespace {

// Works on char16_t directly, so a character above 0xFF is never narrowed into a false match.
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

std::u16string DecodeVersionFile(std::string_view body) {
    std::u16string text;
    if (body.size() <= 2) {
        return text;
    }
    body.remove_prefix(2);
    text.reserve(body.size() / 2);
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        // Going through unsigned char matters: a plain char of 0x80 or more could be sign-extended
        // and spoil the high half. The bytes 27 06 give U+0627.
        const auto low = static_cast<unsigned char>(body[i]);
        const auto high = static_cast<unsigned char>(body[i + 1]);
        text.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

std::vector<std::u16string> SplitResponseLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && text[pos] == u'\r') {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        const std::size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        // May step past the end when a CR is the last character; the size checks at the top of the
        // loop allow for that. In "a\r\n\r\nb" the step goes from the first CR to the second,
        // which is skipped, so the LF after it yields the empty line between "a" and "b".
        pos = end + (text[end] == u'\r' ? 2 : 1);
    }
    return lines;
}

UpdateFields FieldsFromLines(const std::vector<std::u16string>& lines) {
    UpdateFields fields;
    if (lines.empty()) {
        return fields;
    }
    fields.newestVersion = lines[0];
    if (lines.size() < 2) {
        return fields;
    }
    fields.date = lines[1];
    std::u16string notes;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        notes += lines[i];
        notes += u"\r\n";
    }
    // With exactly two lines this is an empty string, not an unset optional, so old notes are
    // replaced.
    fields.notes = std::move(notes);
    return fields;
}

std::u16string_view TransferFailureText(TransferFailure failure) {
    switch (failure) {
        case TransferFailure::ConnectionRefused:
            return u"رفض خادم التحديثات الاتصال";
        case TransferFailure::HostNotFound:
            return u"لم يتم العثور على خادم التحديثات";
        case TransferFailure::ClosedEarly:
            return u"قطع خادم التحديثات الاتصال قبل اكتمال الرد";
        case TransferFailure::BodyCutShort:
            return u"وصل رد خادم التحديثات ناقصا";
        case TransferFailure::TimedOut:
            return u"انتهت مهلة الاتصال بخادم التحديثات";
        case TransferFailure::Proxy:
            return u"حصل خطأ في الاتصال عبر الخادم الوسيط";
        case TransferFailure::NetworkUnavailable:
            return u"الشبكة غير متاحة حاليا";
        case TransferFailure::Other:
            break;
    }
    // Reached for Other, and for a value outside the enumerators.
    return u"حصل خطأ أثناء الاتصال بخادم التحديثات";
}

std::u16string StatusFailureText(int status) {
    std::u16string number;
    // std::to_string yields ASCII characters only, so widening them one by one gives correct
    // UTF-16.
    for (char c : std::to_string(status)) {
        number.push_back(static_cast<char16_t>(c));
    }
    return u"أجاب خادم التحديثات بالرمز " + number + u" بدلا من ملف الإصدار";
}

std::int64_t VersionNumber(std::u16string_view version) {
    std::u16string digits;
    for (char16_t c : version) {
        if (c != u'.') {
            digits.push_back(c);
        }
    }
    std::size_t i = 0;
    while (i < digits.size() && IsSpace(digits[i])) {
        ++i;
    }
    bool negative = false;
    if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
        negative = digits[i] == u'-';
        ++i;
    }
    // Saturates like the C conversion instead of overflowing.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9'; ++i) {
        const int digit = digits[i] - u'0';
        // Tests before multiplying, so the product cannot overflow. At 922337203685477580 a next
        // digit 7 still gives exactly kMax, while 8 saturates; once at kMax, further digits keep
        // it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

bool IsUpdateAvailable(std::u16string_view newestLine, std::u16string_view ownVersion) {
    std::size_t begin = 0;
    std::size_t end = newestLine.size();
    while (begin < end && IsSpace(newestLine[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(newestLine[end - 1])) {
        --end;
    }
    // Strictly greater, so equal versions are no update: "3.1" against "3.0" compares 31 with 30.
    // A blank line counts as 0.
    return VersionNumber(newestLine.substr(begin, end - begin)) > VersionNumber(ownVersion);
}

}  // namespace tazu
