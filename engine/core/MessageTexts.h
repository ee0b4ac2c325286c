// The texts of the messages as the converter writes them: English, and the program's own
// Arabic text where it has one (the warnings, the missing face). The window has its
// Arabic texts for all of them (UserMessageText).
#pragma once

#include <string>

#include "Message.h"

namespace tazu {

// The program's Arabic texts.
inline constexpr char16_t kNoFaceMessage[] = u"خطأ في اختيار الخط: الخط غير محدد";
inline constexpr char16_t kMissingGlyphsWarning[] = u"لا يحتوي الخط الذي اخترته على كل الرموز";
inline constexpr char16_t kPresentationFormsWarning[] =
    u"بعض أشكال الحروف في هذا الخط ليس لها رموز، فاستُبدلت بأشكال من جدول يونيكود";
inline constexpr char16_t kPlainLettersWarning[] =
    u"بعض أشكال الحروف في هذا الخط ليس لها رموز، ولا أشكال جدول يونيكود في الخط، فكُتبت "
    u"حروفا غير موصولة؛ استعمل نسخة الخط المعدة للبرامج";

// Said when the text holds "\U+" escapes that the options do not read back. The escape is
// held left to right by two LRMs, or a right-to-left line shows its backslash at the
// wrong end.
inline constexpr char16_t kEscapesLeftWarning[] =
    u"يحوي النص رموزاً بصيغة \u200E\\U+\u200E لم تُقرأ؛ اختر إعدادات 3DS Max أو اوتوكاد "
    u"لاسترجاعها";

// Said when the letters' forms show joins the restored order does not make: the text was
// converted with other options.
inline constexpr char16_t kFormsAgainstOptionsWarning[] =
    u"أشكال الحروف لا توافق الخيارات الحالية؛ جرّب إعدادات أخرى";

// Said when the text holds Private Use characters that no font given reads: a companion
// font wrote them, and only that font tells which letters they are.
inline constexpr char16_t kPrivateUseLeftWarning[] =
    u"يحوي النص رموزاً خاصة كتبها خط مرافق؛ اختر ذلك الخط لاسترجاعها (في المحوّل: "
    u"\u200E--font\u200E)";

// Said on the warning line when there is nothing to restore.
inline constexpr char16_t kNothingToRestoreWarning[] =
    u"لا يوجد نص محول لاسترجاعه: الصق النص المحول في مربع النص المحول";

// The converter's text of `message`, its arguments in their places.
std::u16string MessageText(const Message& message);

// The warnings' texts, one per line, as the warning line shows them (each warning has the
// program's Arabic text, which the window shows too).
std::u16string WarningLine(const Messages& messages);
// The same with each warning in the words `textOf` gives it.
std::u16string WarningLine(const Messages& messages, std::u16string (*textOf)(const Message&));

}  // namespace tazu
