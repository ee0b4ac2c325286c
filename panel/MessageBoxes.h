// The program's message boxes: plain text, right to left, under the caption "تازو", with
// buttons named by whole words ("موافق", "نعم", "لا", "حفظ", "عدم الحفظ", "إلغاء") and no mnemonic,
// whose underline would cut the letters of an Arabic word apart.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace tazu {

inline constexpr char16_t kOkButtonText[] = u"موافق";
inline constexpr char16_t kYesButtonText[] = u"نعم";
inline constexpr char16_t kNoButtonText[] = u"لا";
inline constexpr char16_t kSaveButtonText[] = u"حفظ";
inline constexpr char16_t kDiscardButtonText[] = u"عدم الحفظ";
inline constexpr char16_t kCancelButtonText[] = u"إلغاء";

// Gives the box's standard buttons the program's words.
void NameMessageBoxButtons(QMessageBox& box);

// A warning with an OK button.
void ShowWarningBox(QWidget* parent, const QString& text, const QString& objectName = {});

enum class SaveAnswer { Save, Discard, Cancel };

// A "save the changes?" question with Save, Don't save and Cancel; Escape and the close
// box answer Cancel.
SaveAnswer AskToSaveBox(QWidget* parent, const QString& question, const QString& objectName = {});

// A question with Yes and No; true for Yes.
bool AskYesNoBox(QWidget* parent, const QString& question, const QString& objectName = {});

}  // namespace tazu
