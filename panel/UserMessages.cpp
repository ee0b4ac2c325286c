#include "UserMessages.h"

#include <array>
#include <utility>

#include "LayoutConversion.h"

namespace tazu {

namespace {

constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';

// The messages with a fixed text.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 7> kFixed{{
    {u"No font face given", kNoFaceMessage},
    {u"Invalid font size", u"خطأ في اختيار الخط: قياس الخط غير صالح"},
    {u"The layout conversion is not available in this build.",
     u"تحويل تازو غير متاح في هذه النسخة من البرنامج"},
    {kCoverageMessage, u"تعذرت قراءة جدول رموز الخط"},
    {kDeviceContextMessage, u"تعذر تجهيز الخط للتحويل"},
    {u"Cannot open the Clipboard", u"تعذر فتح الحافظة"},
    {u"Cannot empty the Clipboard", u"تعذر إفراغ الحافظة"},
}};
constexpr std::u16string_view kCannotSetClipboard = u"Unable to set Clipboard data";

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool HasArabicLetter(std::u16string_view text) {
    for (char16_t c : text) {
        if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0xFB50 && c <= 0xFEFC)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::u16string LeftToRightIsolate(std::u16string_view text) {
    return kLeftToRightIsolate + std::u16string(text) + kPopDirectionalIsolate;
}

std::u16string FirstStrongIsolate(std::u16string_view text) {
    return kFirstStrongIsolate + std::u16string(text) + kPopDirectionalIsolate;
}

std::u16string UserMessageText(std::u16string_view text) {
    for (const auto& [english, arabic] : kFixed) {
        if (text == english) {
            return std::u16string(arabic);
        }
    }
    if (text == kCannotSetClipboard) {
        return u"تعذر وضع النص في الحافظة";
    }

    // The font services: «The font "FACE" is not installed» and
    // «The font file of "FACE" cannot be read: PATH».
    constexpr std::u16string_view kNotInstalledPrefix = u"The font \"";
    constexpr std::u16string_view kNotInstalledSuffix = u"\" is not installed";
    if (StartsWith(text, kNotInstalledPrefix) && text.size() > kNotInstalledPrefix.size() &&
        text.ends_with(kNotInstalledSuffix)) {
        const std::u16string_view face =
            text.substr(kNotInstalledPrefix.size(),
                        text.size() - kNotInstalledPrefix.size() - kNotInstalledSuffix.size());
        return u"الخط «" + FirstStrongIsolate(face) + u"» غير مثبت على هذا الجهاز";
    }
    constexpr std::u16string_view kUnreadablePrefix = u"The font file of \"";
    constexpr std::u16string_view kUnreadableMiddle = u"\" cannot be read: ";
    if (StartsWith(text, kUnreadablePrefix)) {
        const std::u16string_view rest = text.substr(kUnreadablePrefix.size());
        if (const std::size_t middle = rest.find(kUnreadableMiddle);
            middle != std::u16string_view::npos) {
            const std::u16string_view face = rest.substr(0, middle);
            const std::u16string_view path = rest.substr(middle + kUnreadableMiddle.size());
            return u"تعذرت قراءة ملف الخط «" + FirstStrongIsolate(face) + u"»: " +
                   LeftToRightIsolate(path) + u"\nربما حُذف الملف أو نُقل بعد تشغيل البرنامج.";
        }
    }

    if (text.empty() || HasArabicLetter(text)) {
        return std::u16string(text);
    }
    return u"حدث خطأ: " + LeftToRightIsolate(text);
}

}  // namespace tazu
