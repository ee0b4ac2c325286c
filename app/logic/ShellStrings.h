// The shell's user-visible texts: the menu, the toolbar's tooltips, the main window's
// messages, the tips, the update dialog and the About box.
#pragma once

#include <string_view>

namespace tazu {

// The menu (the Save-as text ends in a blank).
inline constexpr std::u16string_view kMenuFile = u"ملف";
// These constants are UTF-16 views of string literals, so they stay valid for the whole run and
// can be copied freely.
inline constexpr std::u16string_view kMenuNewList = u"قائمة جديدة";
inline constexpr std::u16string_view kMenuLoadList = u"تحميل قائمة";
inline constexpr std::u16string_view kMenuSaveList = u"حفظ القائمة";
// Keep the final blank in mind when comparing or searching: the text without it is not equal to
// this one.
inline constexpr std::u16string_view kMenuSaveListAs = u"حفظ القائمة بإسم ";
inline constexpr std::u16string_view kMenuExit = u"الخروج من البرنامج";
inline constexpr std::u16string_view kMenuHelp = u"مساعدة";
// The same word as the menu's title above; two constants let the title and the item change
// separately.
inline constexpr std::u16string_view kMenuHelpItem = u"مساعدة";
// Matches kUpdateCheckButton letter for letter, so a change of wording concerns both.
inline constexpr std::u16string_view kMenuCheckForUpdates = u"تحري وجود تحديثات";
// The About box's caption, kAboutCaption, repeats this text.
inline constexpr std::u16string_view kMenuAbout = u"حول تازو";

// The main window and the toolbar.
inline constexpr std::u16string_view kAboutSystemMenuItem = u"حول برنامج تازو - فيلمورا";
// Identical to the third entry of kTips, with the same two leading blanks; change both together to
// keep them alike.
inline constexpr std::u16string_view kStatusFirstText =
    u"  تفقد نافذة حول لمعرفة معلومات مهمة عن هذا البرنامج";
// Reports that the check itself failed and asks the user to try again, unlike kNoNewUpdates, which
// is the answer of a check that succeeded.
inline constexpr std::u16string_view kUpdateFailed =
    u"لم تتم عملية تحري وجود تحديثات للبرنامج نظرا لحدوث خطأ. لطفا حاول مرة أخرى.";
inline constexpr std::u16string_view kNoNewUpdates = u"لا تتوفر تحديثات جديدة للبرنامج";
inline constexpr std::u16string_view kTipCharacterMap =
    u"مخطط الرموز - لمعرفة الرموز المتوفرة في الخط";
// This tooltip and the next two speak of lists of conversions, where the menu items say just
// "list".
inline constexpr std::u16string_view kTipNewList = u"إنشاء قائمة تحويلات جديدة";
inline constexpr std::u16string_view kTipLoadList = u"تحميل قائمة تحويلات سابقة";
inline constexpr std::u16string_view kTipSaveList = u"حفظ قائمة التحويلات السابقة";
inline constexpr std::u16string_view kConnecting =
    u"يجري الاتصال بموقع شركة فيلمورا لتحري وجود تحديثات";
// Sends the user to the site for the update; it does not promise a download by the program.
inline constexpr std::u16string_view kUpdateAvailable =
    u"يتوفر تحديث للبرنامج، قم بزيارة الموقع للحصول على التحديث";
// Longer than the menu item for the same command: it adds that the updates are new and for the
// program.
inline constexpr std::u16string_view kTipCheckForUpdates = u"تحري وجود تحديثات جديدة للبرنامج";
inline constexpr std::u16string_view kTipHelp = u"مساعدة";

// The tips, in the order they are shown.
inline constexpr std::u16string_view kTips[] = {
    u"  يحتوي هذا البرنامج على ميزات لا بد لك من قراءة المساعدة لمعرفة كيفية استخدامها",
    u"  في حالة أنك وجدت أي خطئ في هذا البرنامج لطفا قم بإعلامنا لإصلاحه",
    u"  تفقد نافذة حول لمعرفة معلومات مهمة عن هذا البرنامج",
    u"  تأكد من زيارتك لموقع شركة فيلمورا للحصول على أحدث نسخة من البرنامج",
    u"الاسم الرمزي لبرنامج تازو هو \"ميرادون\" اسم إحدى قرى فلسطين",
};

// The maker's name as the links show it.
inline constexpr std::u16string_view kMakerName = u"فيلمورا";

// The update dialog.
inline constexpr std::u16string_view kUpdateCaption = u"تازو - تحري وجود تحديثات للبرنامج";
inline constexpr std::u16string_view kUpdateCheckButton = u"تحري وجود تحديثات";
// A shorter wording than kMenuExit, which names the program as what is being left.
inline constexpr std::u16string_view kUpdateExitButton = u"خروج";
inline constexpr std::u16string_view kUpdateCancelButton = u"إلغاء";
// This label and the four after it carry their own colon, so code that shows them need not add
// one.
inline constexpr std::u16string_view kUpdateProgressLabel = u"حالة التقدم:";
inline constexpr std::u16string_view kUpdateCurrentLabel = u"الاصدار الحالي:";
// Contains a tatweel, the stroke that lengthens a word, so a search for the plain spelling does
// not find it.
inline constexpr std::u16string_view kUpdateNewestLabel = u"أحدث إصـدار:";
inline constexpr std::u16string_view kUpdateDateLabel = u"في تاريخ:";
inline constexpr std::u16string_view kUpdateNotesLabel = u"معلومات إضافية:";
// Four plain dots, not an empty string: a test for emptiness is false for a field that shows it.
inline constexpr std::u16string_view kEmptyField = u"....";

// The About box.
inline constexpr std::u16string_view kAboutCaption = u"حول تازو";
// Ends in a blank so that the version can be appended directly.
inline constexpr std::u16string_view kAboutTitlePrefix = u"تازو - اكتب بالعربية، الإصدار ";
inline constexpr std::u16string_view kAboutNotice1 = u"حقوق النشر © فيلمورا. جميع الحقوق محفوظة.";
inline constexpr std::u16string_view kAboutNotice2 =
    u"يوزع هذا البرنامج مجانا، ويمنع بيعه أو تعديله دون إذن.";
// The compiler joins these pieces into one paragraph without line breaks. Each piece but the last
// ends in a blank; without it the words on either side of the join would run together.
inline constexpr std::u16string_view kAboutParagraph =
    u"كثير من برامج التصميم والرسم الهندسي والتحريك مثل أوتوكاد وثري دي ماكس وفلاش تقبل "
    u"النصوص العربية لكنها لا تصل حروفها ولا ترتبها من اليمين إلى اليسار. يحوّل تازو نصك "
    u"العربي بالخط الذي تختاره إلى نص يظهر في تلك البرامج موصول الحروف مرتبا كما ينبغي: "
    u"اكتب النص، واختر الخط والإعداد المناسب للبرنامج الذي تعمل عليه، ثم انسخ النص المحوّل "
    u"والصقه هناك. اقرأ المساعدة لمعرفة معنى كل خيار وإعداد، وزر موقعنا للحصول على أحدث "
    u"نسخة.";
inline constexpr std::u16string_view kOk = u"موافق";

// Character map.
inline constexpr std::u16string_view kNoCharacterMap =
    u"لم يُعثر على برنامج لعرض مخطط الرموز. ثبّت أحد البرامج gucharmap أو kcharselect أو "
    u"gnome-characters، أو اذكر اسم البرنامج في إعدادات تازو.";

// Opening the manual and links.
inline constexpr std::u16string_view kNoPdfViewer =
    u"لم يُعثر على برنامج لعرض ملفات PDF يفتح دليل المساعدة. ثبّت عارضًا لملفات PDF "
    u"(مثل evince أو okular) ثم أعد المحاولة.";
// Ends in a colon with no blank after it, so a file name added on the same line needs its own
// separator.
inline constexpr std::u16string_view kNoManual = u"لم يُعثر على ملف المساعدة:";
// Asks the user to copy the address and open it by hand, so the address has to be shown after the
// colon.
inline constexpr std::u16string_view kNoBrowser =
    u"لم يُعثر على متصفح يفتح هذا الرابط. ثبّت متصفحًا أو انسخ العنوان وافتحه بنفسك:";

}  // namespace tazu
