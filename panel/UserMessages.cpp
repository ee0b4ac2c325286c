/*
 * Turns a message's id and arguments into the Arabic text the window shows. A switch sends each id
 * one of three ways: to a sentence written here, to MessageText as it stands, or past the switch
 * to an Arabic opening followed by MessageText's words in a left-to-right isolate. The warning
 * line takes the same ways, since UserMessageText is handed to WarningLine as its callback.
 */
#include "UserMessages.h"

#include "MessageTexts.h"

namespace tazu {

namespace {

constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';

}  // namespace

std::u16string LeftToRightIsolate(std::u16string_view text) {
    // The view is copied into a string first because operator+ joins a character to a string, not
    // to a view. Empty text gives the two marks alone.
    return kLeftToRightIsolate + std::u16string(text) + kPopDirectionalIsolate;
}

std::u16string FirstStrongIsolate(std::u16string_view text) {
    return kFirstStrongIsolate + std::u16string(text) + kPopDirectionalIsolate;
}

std::u16string UserMessageText(const Message& message) {
    // An argument the message does not carry reads as empty, so the sentence still comes out
    // whole, with an empty isolate where the name would stand.
    auto arg = [&](std::size_t i) {
        return i < message.args.size() ? message.args[i] : std::u16string();
    };
    // There is no default label, so a compiler that warns of unhandled enumerators can point out a
    // new MessageId without a case.
    switch (message.id) {
        case MessageId::NoFontFace:
        case MessageId::NoFaceSelected:
            return kNoFaceMessage;
        case MessageId::InvalidFontSize:
            return u"خطأ في اختيار الخط: قياس الخط غير صالح";
        case MessageId::LayoutUnavailable:
            return u"تحويل تازو غير متاح في هذه النسخة من البرنامج";
        case MessageId::CharacterMapUnreadable:
            return u"تعذرت قراءة جدول رموز الخط";
        case MessageId::FontNotPrepared:
            return u"تعذر تجهيز الخط للتحويل";
        case MessageId::ClipboardCannotOpen:
            return u"تعذر فتح الحافظة";
        case MessageId::ClipboardCannotEmpty:
            return u"تعذر إفراغ الحافظة";
        case MessageId::ClipboardCannotSet:
            return u"تعذر وضع النص في الحافظة";
        case MessageId::FontNotInstalled:
            return u"الخط «" + FirstStrongIsolate(arg(0)) + u"» غير مثبت على هذا الجهاز";
        case MessageId::FontFileUnreadableAt:
            return u"تعذرت قراءة ملف الخط «" + FirstStrongIsolate(arg(0)) + u"»: " +
                   LeftToRightIsolate(arg(1)) + u"\nربما حُذف الملف أو نُقل بعد تشغيل البرنامج.";

        // The program's Arabic texts.
        case MessageId::MissingGlyphs:
        case MessageId::PresentationForms:
        case MessageId::PlainLetters:
        case MessageId::EscapesLeft:
        case MessageId::FormsAgainstOptions:
        case MessageId::PrivateUseLeft:
        case MessageId::NothingToRestore:
            return MessageText(message);

        // These ids leave by break to reach the return after the switch.
        case MessageId::FontFileUnreadable:
        case MessageId::FontDataUnreadable:
        case MessageId::LayoutFailed:
        case MessageId::NoFontToWrite:
        case MessageId::NotARegularFile:
        case MessageId::CannotWriteFontFile:
        case MessageId::FontFolderUnknown:
        case MessageId::CannotMakeFontFolder:
        case MessageId::FontNotListed:
        case MessageId::InvalidFontName:
        case MessageId::NameOfTheOriginal:
        case MessageId::BitmapOnly:
        case MessageId::RestrictedLicence:
        case MessageId::FontFileDamaged:
        case MessageId::TooManyGlyphs:
        case MessageId::TablesTooLarge:
        case MessageId::CompanionNotMade:
            break;
    }
    return u"حدث خطأ: " + LeftToRightIsolate(MessageText(message));
}

std::u16string UserWarningLine(const Messages& messages) {
    return WarningLine(messages, UserMessageText);
}

}  // namespace tazu
