/*
 * Maps the numbered messages of the history and its list files to fixed Arabic wording through one
 * switch. What comes back is a view of a string literal, so a caller may hold it for as long as
 * the program runs and copies it when it needs a string of its own. Nothing is formatted here: a
 * placeholder or a line break goes out as it stands in the literal.
 */
#include "HistoryTexts.h"

namespace tazu {

// A number without a case falls out of the switch to the empty view at the end. There is no
// default case, so a compiler that warns about unhandled enumerators can point to a new one that
// has no text yet.
std::u16string_view Text(HistoryText id) {
    switch (id) {
        case HistoryText::SelectRowsToDelete:
            return u"اختر من القائمة التحويلات التي تريد حذفها";
        case HistoryText::ConfirmDelete:
            return u"هل أنت متأكد من أنك تريد حذف التحويلات المظللة؟";
        case HistoryText::SelectRowToRedo:
            return u"اختر من القائمة النص الذي تريد تحويله";
        case HistoryText::CannotReplaceOldFile:
            // The adjacent literals join into one text; the line break inside it divides what
            // failed from what that means for the file.
            return u"حصل خطأ أثناء عملية حذف الملف السابق لقائمة التحويلات\nلم يتم حفظ الملف "
                   u"الحالي";
        case HistoryText::CannotCreateFile:
            return u"لقد تعذر فتح ملف قائمة التحويلات السابقة أثناء عملية حفظ الملف الحالي\nلم يتم "
                   u"حفظ الملف";
        case HistoryText::ListFileDamaged:
            return u"هناك خطأ في ملف التحويلات السابقة";
        case HistoryText::CannotOpenListFile:
            return u"حصل خطأ عند فتح ملف قائمة التحويلات السابقة";
        case HistoryText::TitlePrefix:
            return u"تازو ";
        case HistoryText::SaveAsTitle:
            return u"حفظ قائمة التحويلات السابقة بإسم";
        case HistoryText::MergeTitle:
            return u"دمج قائمة تحويلات سابقة";
        case HistoryText::LoadTitle:
            return u"تحويل قائمة تحويلات سابقة";
        case HistoryText::OfferToSave:
            return u"لم تحفظ قائمة التحويلات السابقة\nهل تريد حفظها؟";
        case HistoryText::SaveFailed:
            return u"حصل خطأ في حفظ قائمة التحويلات السابقة - لم يتم حفظ الملف بشكل صحيح";
        case HistoryText::ListFileTooLarge:
            return u"حجم ملف التحويلات السابقة أكبر من 10 ميجا بايت - لم يتم تحميل الملف";
        case HistoryText::ListTooLargeToSave:
            return u"حجم قائمة التحويلات السابقة أكبر من 10 ميجا بايت ولا يمكن تحميلها فيما بعد - "
                   u"لم يتم حفظ الملف\nاحذف بعض التحويلات ثم احفظ القائمة مرة أخرى";
        case HistoryText::AddReadableRows:
            return u"أمكنت قراءة %1 من التحويلات قبل الخطأ\nهل تريد إضافتها إلى القائمة الحالية "
                   u"كتحويلات غير محفوظة؟";
        case HistoryText::FolderMissing:
            return u"المجلد الذي اخترته لحفظ قائمة التحويلات غير موجود - لم يتم حفظ الملف";
        case HistoryText::NotARegularFile:
            return u"الاسم الذي اخترته لقائمة التحويلات اسم مجلد أو ملف خاص وليس ملفا عاديا - لم "
                   u"يتم حفظ الملف";
        case HistoryText::OutOfMemory:
            return u"لا تكفي الذاكرة لإتمام العملية - لم تتغير قائمة التحويلات السابقة";
    }
    return {};
}

}  // namespace tazu
