/*
 * Offers a modified copy of a font whose Arabic form coverage is too low, then makes, installs and
 * registers that copy. OfferFor answers from a cache kept per face and hands out one shared
 * action; triggering it runs MakeForChosenFace on whatever face the font box holds at that moment.
 * The copy is made on a worker thread while a local event loop keeps the window alive; installing,
 * registering with Qt and reloading the list follow on the calling thread, in that order. A
 * failure to make or write the font ends the run with a message, otherwise OfferToSave comes last.
 */
#include "CompanionFontOffer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QProgressDialog>
#include <QThread>
#include <memory>
#include <mutex>

#include "CompanionFont.h"
#include "ConversionPanel.h"
#include "FontFitness.h"
#include "FontFitnessCache.h"
#include "FontInstall.h"
#include "FontPreviewCombo.h"
#include "FontServices.h"
#include "FontconfigFontServices.h"
#include "LayoutConversion.h"
#include "MessageBoxes.h"
#include "MessageTexts.h"
#include "UserMessages.h"
#include "Utf8.h"

namespace tazu {

namespace {

// The length is passed along because a view need not end in a null.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string U(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// The isolate keeps a Latin face name from disturbing the order of the Arabic sentence around it.
std::u16string Named(std::u16string_view face) {
    return u"«" + FirstStrongIsolate(face) + u"»";
}

// NotInstalled prefers the first message that came with the result. CannotBuild and None leave the
// switch for the general sentence at the end, as would a value with no case here.
std::u16string FailureText(const CompanionFont& made, std::u16string_view face) {
    switch (made.error) {
        case CompanionFontError::NotInstalled:
            return made.messages.empty() ? u"الخط " + Named(face) + u" غير مثبت على هذا الجهاز"
                                         : UserMessageText(made.messages.front());
        case CompanionFontError::RestrictedLicence:
            return u"رخصة الخط " + Named(face) + u" لا تسمح بتضمينه، فلا ينشئ تازو نسخة معدلة منه.";
        case CompanionFontError::BitmapOnly:
            return u"الخط " + Named(face) +
                   u" ليس فيه إلا صور نقطية، بلا رسوم يمكن نسخها، فلا تنشأ منه نسخة.";
        case CompanionFontError::TooManyGlyphs:
            return u"في الخط " + Named(face) +
                   u" رسوم بلا رموز أكثر مما تتسع له منطقة الاستخدام الخاص في يونيكود، فلا تنشأ "
                   u"منه نسخة.";
        case CompanionFontError::InvalidName:
            return u"لا يصلح " + Named(DefaultCompanionName(face)) + u" اسما للخط الجديد.";
        case CompanionFontError::CannotBuild:
        case CompanionFontError::None:
            break;
    }
    return u"تعذر إنشاء نسخة من الخط " + Named(face) + u".";
}

}  // namespace

// The panel is the Qt parent, so it deletes this object, which in turn deletes the action.
CompanionFontOffer::CompanionFontOffer(ConversionPanel& panel, FontServices& fonts)
    : QObject(&panel), m_panel(panel), m_fonts(fonts), m_action(new QAction(this)) {
    m_action->setObjectName(QStringLiteral("companionFontAction"));
    m_action->setText(Q(kCompanionFontOfferText));
    connect(m_action, &QAction::triggered, this, &CompanionFontOffer::MakeForChosenFace);
}

// Returns the shared action or null; the caller must not delete it. Both answers are cached, so a
// face is measured once until the cache is cleared.
QAction* CompanionFontOffer::OfferFor(std::u16string_view face) {
    if (face.empty()) {
        return nullptr;
    }
    const QString key = Q(face);
    auto known = m_offered.constFind(key);
    if (known == m_offered.constEnd()) {
        const FontResult made = m_fonts.MakeFont(face, 30, FontQuality::Antialiased);
        // A face that yields no font gets no offer, and the test order keeps the null font from
        // being read. A share equal to kFitFontShare is already enough.
        const bool offer = made.font && ArabicFormCoverage(*made.font).Share() < kFitFontShare;
        known = m_offered.insert(key, offer);
    }
    return *known ? m_action : nullptr;
}

void CompanionFontOffer::MakeForChosenFace() {
    FontPreviewCombo* combo = m_panel.fontCombo();
    const std::u16string face =
        combo->currentIndex() >= 0 ? U(combo->currentText()) : std::u16string();
    if (face.empty()) {
        Show(Q(kNoFaceMessage));
        return;
    }
    // The event loop below still delivers events, so a second trigger could arrive during a run;
    // the flag turns it away.
    if (m_making) {
        return;
    }
    // Made and installed on a thread of its own: the window keeps drawing, with a
    // window-modal progress box over it, so no other command runs meanwhile.
    m_making = true;
    m_action->setEnabled(false);
    // Nothing else reads the fonts while the thread does.
    m_panel.StopLiveConversion();
    CompanionFont made;
    InstalledFont installed;
    {
        // Both limits are 0, which makes the box show a busy indicator instead of a percentage.
        QProgressDialog progress(Q(u"يجري إنشاء نسخة من الخط " + Named(face) + u"…"), QString(), 0,
                                 0, &m_panel);
        progress.setObjectName(QStringLiteral("companionFontProgress"));
        progress.setWindowTitle(QStringLiteral("تازو"));
        progress.setLayoutDirection(Qt::RightToLeft);
        progress.setWindowModality(Qt::WindowModal);
        progress.setCancelButton(nullptr);
        progress.setMinimumDuration(0);
        QEventLoop loop;
        // The lambda writes to made and reads face by reference, so the thread must be joined
        // before either goes out of scope.
        std::unique_ptr<QThread> worker(
            QThread::create([&] { made = MakeCompanionFont(m_fonts, face, u""); }));
        // The signal comes from the worker's thread, so quit is queued to this one. A worker that
        // ends before exec starts therefore still ends the loop.
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        worker->start();
        progress.show();
        loop.exec();
        // finished is emitted just before the thread really ends; waiting makes it right to read
        // made and to destroy the thread object.
        worker->wait();
        // Installing changes fontconfig's configuration, which this thread's font
        // database reads at any time; so it is done here, once the font is made.
        if (made.error == CompanionFontError::None &&
            (made.privateUseGlyphs > 0 || made.presentationForms > 0)) {
            installed = InstallFont(made);
        }
        QApplication::restoreOverrideCursor();
    }
    m_action->setEnabled(true);
    m_making = false;
    if (made.error != CompanionFontError::None) {
        Show(Q(FailureText(made, face)));
        return;
    }
    // With both counts 0 InstallFont was not called, so this case must be settled before installed
    // is looked at.
    if (made.privateUseGlyphs == 0 && made.presentationForms == 0) {
        Show(Q(u"كل رسم يستعمله الخط " + Named(face) +
               u" له رمز في جدول رموزه، فهو يعمل كما هو في البرامج التي لا تدعم العربية."));
        return;
    }
    if (!installed.written) {
        Show(
            Q(u"تعذرت كتابة الخط الجديد في مجلد خطوطك" +
              (installed.path.empty() ? std::u16string(u".")
                                      : u":\n" + LeftToRightIsolate(Utf8ToUtf16(installed.path)))));
        return;
    }

    // Qt draws the new face from the file; a file installed before in this session is
    // replaced by the new one.
    // Qt adds and drops application fonts in fontconfig's configuration, partly when the
    // font database is next read; the font list's fitness thread reads that configuration
    // too, so all of it is done here under the configuration's lock.
    const QString path = QString::fromStdString(installed.path);
    {
        const std::lock_guard lock(FontconfigConfigurationLock());
        // One application font id is kept per path; the earlier one is dropped before the same
        // path is added again.
        if (auto earlier = m_applicationFonts.constFind(path);
            earlier != m_applicationFonts.constEnd()) {
            QFontDatabase::removeApplicationFont(*earlier);
        }
        m_applicationFonts.insert(path, QFontDatabase::addApplicationFont(path));
        // The list is thrown away: the call is there to make the font database read its fonts now,
        // while the lock is held.
        QFontDatabase::families();
    }
    // The set of fonts has changed, so every face is measured afresh when next asked about.
    m_offered.clear();
    const QString family = Q(made.family);
    // The file exists even so, so this only warns and the run goes on.
    if (!installed.listed) {
        Show(Q(u"كُتب الخط " + Named(made.family) + u" في الملف\n" +
               LeftToRightIsolate(Utf8ToUtf16(installed.path)) +
               u"\nلكن نظام الخطوط لا يعرضه بعد، فقد لا يظهر في قائمة الخطوط."));
    }
    // The reload must come before OfferToSave, which takes the family name from the font box.
    m_panel.ReloadFontList(family);
    OfferToSave(made.bytes, QString::fromStdString(made.fileName));
}

// Writes the bytes still in memory rather than copying the installed file. Declining, or choosing
// no file, ends quietly; only a failed write is reported.
void CompanionFontOffer::OfferToSave(const std::string& bytes, const QString& fileName) {
    const QString family = m_panel.fontCombo()->currentText();
    const QString question =
        Q(u"أُنشئ الخط " + Named(U(family)) +
          u" وثُبّت لك واختير في قائمة الخطوط.\nلتظهر الحروف في البرنامج الآخر كما تظهر هنا، "
          u"ثبّت ملف الخط نفسه على الحاسوب الذي يعمل عليه ذلك البرنامج واختر فيه هذا الخط.\n"
          u"هل تريد حفظ نسخة من ملف الخط الآن؟");
    const bool save = m_ask ? m_ask(question)
                            : AskYesNoBox(&m_panel, question, QStringLiteral("saveFontQuestion"));
    if (!save) {
        return;
    }
    const QString suggested = QDir::home().filePath(fileName);
    const QString path = m_chooseFile
                             ? m_chooseFile(suggested)
                             : QFileDialog::getSaveFileName(&m_panel, Q(u"حفظ نسخة من ملف الخط"),
                                                            suggested, Q(kFontFileFilter));
    if (path.isEmpty()) {
        return;
    }
    if (HasErrors(WriteFontFile(bytes, path.toStdString()))) {
        Show(Q(u"تعذرت كتابة ملف الخط:\n" + LeftToRightIsolate(U(path))));
    }
}

// A hook, when set, receives the text in place of the warning box.
void CompanionFontOffer::Show(const QString& text) {
    if (m_show) {
        m_show(text);
        return;
    }
    ShowWarningBox(&m_panel, text, QStringLiteral("companionFontMessage"));
}

}  // namespace tazu
