// The program's message boxes: plain text, right to left, under the caption "تازو", with
// buttons named by whole words ("موافق", "نعم", "لا") and no mnemonic, whose underline
// would cut the letters of an Arabic word apart.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace tazu {

inline constexpr char16_t kOkButtonText[] = u"موافق";
inline constexpr char16_t kYesButtonText[] = u"نعم";
inline constexpr char16_t kNoButtonText[] = u"لا";

// Gives the box's standard buttons the program's words.
void NameMessageBoxButtons(QMessageBox& box);

// A warning with an OK button.
void ShowWarningBox(QWidget* parent, const QString& text, const QString& objectName = {});

// A question with Yes and No; true for Yes.
bool AskYesNoBox(QWidget* parent, const QString& question, const QString& objectName = {});

}  // namespace tazu
