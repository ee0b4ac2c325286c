// The string-table texts of the history and its list files, by their table numbers.
#pragma once

#include <string_view>

namespace tazu {

enum class HistoryText : int {
    SelectRowsToDelete = 103,
    ConfirmDelete = 104,
    SelectRowToRedo = 106,
    CannotReplaceOldFile = 107,
    CannotCreateFile = 108,
    ListFileDamaged = 109,
    CannotOpenListFile = 110,
    TitlePrefix = 111,
    SaveAsTitle = 112,
    MergeTitle = 113,
    LoadTitle = 114,
    OfferToSave = 115,
    SaveFailed = 128,
    ListFileTooLarge = 129,
    ListTooLargeToSave = 130,
    AddReadableRows = 131,  // after text 109; %1 is the number of rows that could be read
    OutOfMemory = 132,
    FolderMissing = 133,
    NotARegularFile = 134,
};

// Line breaks are U+000A.
std::u16string_view Text(HistoryText id);

// The texts of the load-or-merge dialog (183).
namespace load_or_merge_texts {
inline constexpr std::u16string_view kCaption = u"تحميل أو دمج قوائم التحويلات";
inline constexpr std::u16string_view kExplanation =
    u"يمكنك أن تختار دمج قائمة التحويلات الحالية مع القائمة التي تريد تحميلها\n - أو - \n"
    u"يمكنك تحميل القائمة الجديدة";
inline constexpr std::u16string_view kCancel = u"إلغاء";
inline constexpr std::u16string_view kMerge = u"الدمج مع القائمة الحالية";
inline constexpr std::u16string_view kLoadNew = u"تحميل قائمة جديدة";
}  // namespace load_or_merge_texts

// The list's column titles and the buttons of the history group on the panel.
namespace history_panel_texts {
inline constexpr std::u16string_view kGroup = u"تحويلات سابقة";
inline constexpr std::u16string_view kAdd = u"إضافة التحويل";
inline constexpr std::u16string_view kRedo = u"إعادة التحويل";
inline constexpr std::u16string_view kDelete = u"حذف التحويل";
inline constexpr std::u16string_view kColumns[5] = {u"النص", u"الخط", u"القياس", u"المحاذاة",
                                                    u"الجدولة"};
}  // namespace history_panel_texts

}  // namespace tazu
