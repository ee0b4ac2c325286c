// The companion font in the window: when the chosen font shows programs that do not shape
// less than 90 % of the Arabic letters' joined forms, the warning line offers to make a
// copy of it whose character map reaches every glyph. The command makes the copy, installs
// it for the user, reloads the font list, selects the new face and offers to save the file
// for the computer where the other program runs. The same action is in the File menu.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <string_view>

class QAction;

namespace tazu {

class ConversionPanel;
class FontServices;

inline constexpr char16_t kCompanionFontOfferText[] =
    u"أنشئ نسخة من هذا الخط تعمل في البرامج التي لا تدعم العربية";

// The save dialog's file type. The isolate keeps the pattern "(*.ttf *.otf)" one
// left-to-right piece inside the right-to-left name; it ends with the text, so the pattern
// still closes the filter as Qt reads it.
inline constexpr char16_t kFontFileFilter[] = u"ملفات الخطوط \u2066(*.ttf *.otf)";

class CompanionFontOffer : public QObject {
    Q_OBJECT

  public:
    CompanionFontOffer(ConversionPanel& panel, FontServices& fonts);

    QAction* action() const { return m_action; }

    // The action when `face` serves programs that do not shape less than well, else null;
    // each face's figure is measured once while the font list stays.
    QAction* OfferFor(std::u16string_view face);

    // The command, for the panel's chosen face. The font is made off the window's thread,
    // under a progress box; the command returns when it is done.
    void MakeForChosenFace();

    // Replace the message box, the question and the save dialog (tests).
    void SetMessageSink(std::function<void(const QString&)> show) { m_show = std::move(show); }
    void SetQuestion(std::function<bool(const QString&)> ask) { m_ask = std::move(ask); }
    void SetSaveFileChooser(std::function<QString(const QString& suggested)> choose) {
        m_chooseFile = std::move(choose);
    }

  private:
    void Show(const QString& text);
    void OfferToSave(const std::string& bytes, const QString& fileName);

    ConversionPanel& m_panel;
    FontServices& m_fonts;
    QAction* m_action;
    QHash<QString, bool> m_offered;          // face → whether it is offered
    QHash<QString, int> m_applicationFonts;  // installed file → Qt's font id
    bool m_making = false;                   // a font is being made
    std::function<void(const QString&)> m_show;
    std::function<bool(const QString&)> m_ask;
    std::function<QString(const QString&)> m_chooseFile;
};

}  // namespace tazu
