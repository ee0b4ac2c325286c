/*
 * Works the conversion history through a real main window: a test opens the window with the
 * history installed, presses the panel's buttons or calls the commands, then checks the rows, the
 * title, the profile and the messages. Questions are answered in one of two ways: ScriptedPrompts
 * replaces the dialogs by queues filled before the command runs, while ModalDriver acts on the
 * real dialogs from a timer while the command waits in exec(). The profile is kept in memory and
 * outlives the window, so opening a second window in one test stands for a restart. The list files
 * lie in a directory made for each test and removed after it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "ControlIds.h"
#include "ConversionPanel.h"
#include "FontPreviewCombo.h"
#include "FontServices.h"
#include "HistoryCommands.h"
#include "HistoryTexts.h"
#include "ListFile.h"
#include "ListFileFormat.h"
#include "LoadOrMergeDialog.h"
#include "MainWindow.h"
#include "MainWindowShell.h"
#include "Presets.h"
#include "Profile.h"
#include "QtServices.h"
#include "SettingsWord.h"
#include "SizeComboBox.h"

namespace tazu {
namespace {

namespace fs = std::filesystem;
namespace bits = settings_bits;

// Made on the first call and shared by the tests after that, since Qt allows one application
// object at a time. argc and argv are static because QApplication keeps referring to them for as
// long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "history_gui_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other static objects at exit crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Expected messages are looked up by id, so rewording a text does not break the tests that compare
// it.
QString T(HistoryText id) {
    return ToQString(Text(id));
}

// A profile held in two maps, which the tests also read and fill directly. A name that is not
// there gives the caller's default and is not stored, so a test can tell "never written" from
// "written".
class MapProfile final : public Profile {
  public:
    int ReadInt(std::string_view name, int missing) const override {
        auto it = ints.find(std::string(name));
        return it == ints.end() ? missing : it->second;
    }
    void WriteInt(std::string_view name, int value) override { ints[std::string(name)] = value; }
    std::u16string ReadString(std::string_view name, std::u16string_view missing) const override {
        if (name == "encode_list") {
            ++stringReads;
        }
        auto it = strings.find(std::string(name));
        return it == strings.end() ? std::u16string(missing) : it->second;
    }
    void WriteString(std::string_view name, std::u16string_view value) override {
        strings[std::string(name)] = std::u16string(value);
    }

    std::map<std::string, int> ints;
    std::map<std::string, std::u16string> strings;
    mutable int stringReads = 0;  // of the remembered list file
};

// Takes the oldest queued answer, or the given default once the queue is empty. The default has a
// type of its own because it may differ from the queue's, as an enumerator does for a queue of
// int.
template <typename Value, typename Missing>
Value Next(std::deque<Value>& queue, Missing missing) {
    if (queue.empty()) {
        return Value(missing);
    }
    Value value = queue.front();
    queue.pop_front();
    return value;
}

// Answers the commands' questions from queues and records what they showed.
class ScriptedPrompts final : public HistoryPrompts {
  public:
    void ShowMessage(const QString& text) override { messages.push_back(text); }
    bool AskYesNo(const QString& question) override {
        questions.push_back(question);
        return Next(answers, false);
    }
    SaveAnswer AskToSave(const QString& question) override {
        questions.push_back(question);
        // With nothing queued the answer is Discard, not Cancel, so the command goes on and
        // unsaved rows may be dropped. A test that needs them kept has to queue its answer.
        return Next(saveAnswers, SaveAnswer::Discard);
    }
    int AskLoadOrMerge() override {
        ++loadOrMergeShown;
        return Next(choices, LoadOrMergeDialog::Cancel);
    }
    QString AskOpenPath(const QString& title, const QString& folder) override {
        titles.push_back(title);
        folders.push_back(folder);
        // An empty path stands for a cancelled dialog, so a test cancels by queueing nothing.
        return Next(openPaths, QString());
    }
    QString AskSavePath(const QString& title, const QString& folder) override {
        titles.push_back(title);
        folders.push_back(folder);
        return Next(savePaths, QString());
    }

    // What the commands showed, oldest first. It piles up over the whole test, so a test that
    // checks one step of several clears it first or counts the earlier entries in.
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<QString> titles;
    std::vector<QString> folders;  // where each file dialog opened
    int loadOrMergeShown = 0;
    // The answers still to be given, one queue for each kind of question. They have to be filled
    // before the command that asks.
    std::deque<bool> answers;
    std::deque<SaveAnswer> saveAnswers;
    std::deque<int> choices;
    std::deque<QString> openPaths;
    std::deque<QString> savePaths;
};

// Runs each action on the next modal dialog that opens, in order, from inside its exec().
// A dialog that nothing answers within ten seconds is closed, so a test fails, not hangs.
class ModalDriver {
  public:
    // Has to be built before the command that opens the dialog, because that command does not
    // return until the dialog is closed. exec() runs an event loop of its own, which keeps
    // delivering this timer. The slot captures this; the timer is a member, so the polling ends
    // with the driver.
    explicit ModalDriver(std::vector<std::function<void(QWidget*)>> actions)
        : m_actions(std::move(actions)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
        m_clock.start();
        m_retry.start();
    }
    // True once each action has been run at least once. It does not say that the last dialog took
    // the answer.
    bool done() const { return m_next == m_actions.size(); }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // Between two dialogs there is nothing to do; m_last is kept, and turns null by itself
            // when its dialog is destroyed.
            return;
        }
        // A guarded pointer: the next dialog may be built where the last one stood.
        if (modal == m_last.data()) {
            // Still open: a dialog may drop an early answer while it sets itself up.
            if (m_clock.elapsed() > 10'000) {
                // The ten seconds count from the first action on this dialog. Closing it lets the
                // blocked exec() return, so the test can end with this failure.
                ADD_FAILURE() << "a dialog nobody answers: " << modal->metaObject()->className();
                modal->close();
            } else if (m_retry.elapsed() > 200) {
                // m_next already points past this dialog's action, hence the - 1. The same action
                // may run every 200 ms or so until the dialog goes away, so it has to bear being
                // repeated.
                m_retry.restart();
                m_actions[m_next - 1](modal);
            }
            return;
        }
        if (done()) {
            return;
        }
        // A new dialog: it is remembered and both clocks start again, so its time limit does not
        // include the time the dialog before it took.
        m_last = modal;
        m_clock.restart();
        m_retry.restart();
        m_actions[m_next++](modal);
    }

    std::vector<std::function<void(QWidget*)>> m_actions;
    std::size_t m_next = 0;
    QPointer<QWidget> m_last;
    QElapsedTimer m_clock;
    QElapsedTimer m_retry;
    QTimer m_timer;
};

// Chooses a path in the real file dialog and accepts it, after checking the two file types the
// dialog offers. The path need not exist, so this serves saving as well as opening.
std::function<void(QWidget*)> ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A failed assertion leaves just this action, not the test. The dialog stays open, and the
        // driver tries again until its time limit.
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        // The list files' type is named in Arabic and chosen; all files are the other choice.
        const QStringList filters = dialog->nameFilters();
        // Asserted, not just expected, because both entries are indexed below.
        ASSERT_EQ(filters.size(), 2);
        // The chosen one is the list files' (shown without its pattern).
        EXPECT_FALSE(dialog->selectedNameFilter().isEmpty());
        EXPECT_TRUE(filters[0].startsWith(dialog->selectedNameFilter()));
        EXPECT_FALSE(filters[1].startsWith(dialog->selectedNameFilter()));
        EXPECT_TRUE(filters[0].endsWith(QStringLiteral("(*.txd)")));
        EXPECT_EQ(filters[0].front().script(), QChar::Script_Arabic);
        EXPECT_EQ(filters[1].front().script(), QChar::Script_Arabic);
        dialog->selectFile(path);
        // While the dialog still reads its folder, selectFile may not reach the name box.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(path);
        }
        // accept() is protected in QFileDialog, but as a slot it can be called by its name.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// Presses the button with this object name in whatever dialog is open. The lambda keeps the
// pointer and not a copy, so the name has to outlive it, as a string literal does.
std::function<void(QWidget*)> Click(const char* buttonName) {
    return [buttonName](QWidget* modal) {
        auto* button = modal->findChild<QPushButton*>(QString::fromLatin1(buttonName));
        ASSERT_NE(button, nullptr) << buttonName;
        button->click();
    };
}

// Answers a message box by one of its standard buttons and, if asked, hands back the question it
// showed. The text is read before the click, since the click ends the dialog.
std::function<void(QWidget*)> Answer(QMessageBox::StandardButton which, QString* text = nullptr) {
    return [which, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        // Plain text, so a file name that looks like markup is shown as it is written.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        if (text != nullptr) {
            *text = box->text();
        }
        box->button(which)->click();
    };
}

// A press, a release, then the double-click and its release, as a window system sends them.
void DoubleClick(QWidget* widget, QPoint at) {
    // The events are delivered directly and in order, so the handlers have run when this returns.
    // The position is in the widget's own coordinates.
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The buttons still held exclude the one just released, although the event goes on naming
        // it as its button.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// A row that differs from others in what a test cares about. The default word 0x2030 is the
// general preset: logical embedding, preserved spaces, digits by context and the layout mode.
HistoryEntry Row(std::u16string text, SettingsWord settings = 0x2030) {
    return {std::move(text), u"Amiri", u"25", u"0", u"4", settings};
}

// Each test gets its own directory, profile and fonts, but no window until it calls Open. The
// helpers that reach the panel, the list or the commands work only after that.
class HistoryGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable
        // string, and it holds the directory's path afterwards.
        std::string pattern = (fs::temp_directory_path() / "tazu-history-gui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fonts_ = MakeSystemFontServices();
    }
    void TearDown() override {
        // The window goes first, while the fonts and the profile it points to are still there, and
        // before its files are removed.
        window_.reset();
        fs::remove_all(dir_);
    }

    // A main window with the history installed; `scripted` replaces the dialogs by queues.
    void Open(QStringList arguments = {}, bool scripted = true) {
        // The old window is gone before the new one is built, so two never share the profile. The
        // pointers into it are cleared along with it.
        window_.reset();
        commands_ = nullptr;
        script_ = nullptr;
        panelMessages_.clear();
        // Works on the window it is given, since window_ is still empty while MainWindow is being
        // constructed. It captures Open's parameters by reference, so it is good only until Open
        // returns.
        auto hook = [&](MainWindow& window) {
            commands_ = InstallHistory(*window.panel(), &profile_, arguments);
            if (scripted) {
                // The queues have to be in place before the list of the last session or of the
                // command line is loaded, because a failure of that load is checked in
                // script_->messages. The commands own the prompts; script_ just looks at them.
                auto script = std::make_unique<ScriptedPrompts>();
                script_ = script.get();
                commands_->SetPrompts(std::move(script));
            }
            window.panel()->SetMessageSink(
                [this](const QString& text) { panelMessages_.push_back(text); });
            // The window closes when this gives true. A save that failed or was cancelled gives
            // false and keeps it open, which the closing tests rely on.
            window.SetOfferToSave(
                [this] { return commands_->OfferToSave() == SaveOutcome::Saved; });
        };
        window_ = std::make_unique<MainWindow>(
            MainWindow::Services{&profile_, {fonts_.get(), nullptr}}, hook);
        window_->show();
        // The window has to be really on screen, since the double-click test asks the view where a
        // cell lies.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    ConversionPanel& panel() { return *window_->panel(); }
    QTableView& list() { return *panel().historyList(); }
    QAbstractButton* button(ControlId id) {
        // Null for a control that is no button, so a test naming a wrong id crashes at its click
        // and does not pass unnoticed.
        return qobject_cast<QAbstractButton*>(panel().Control(id));
    }

    // Adds the rows below those already there and leaves the unsaved mark as it was. A test that
    // needs unsaved rows therefore sets the mark by hand, and one that fills twice has to count
    // the earlier rows.
    void Fill(std::initializer_list<HistoryEntry> rows) {
        commands_->model().Rebuild([&](HistoryList& history) {
            for (const HistoryEntry& row : rows) {
                history.Append(row);
            }
        });
    }

    // Replaces the selection. Each index names one cell, and the Rows flag widens it to the whole
    // row, which is what counts as a selected row here. The order given is the order of selecting,
    // not of the rows.
    void Select(std::initializer_list<int> rows) {
        list().clearSelection();
        for (int row : rows) {
            list().selectionModel()->select(
                commands_->model().index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const HistoryEntry& row : commands_->history().rows()) {
            texts.push_back(row.text);
        }
        return texts;
    }

    // The path between LEFT-TO-RIGHT ISOLATE and POP DIRECTIONAL ISOLATE, so a path that
    // starts with "/" does not lose its slash to the title's right-to-left order.
    QString TitleFor(const fs::path& path) const {
        return T(HistoryText::TitlePrefix) + QStringLiteral("    ") + QChar(0x2066) +
               PathToQString(path) + QChar(0x2069);
    }

    // Puts a list on disk and does nothing else: the history and the profile learn of it when a
    // test loads it or names it.
    fs::path WriteList(const std::string& name, std::initializer_list<HistoryEntry> rows) {
        const fs::path path = dir_ / name;
        const std::vector<HistoryEntry> entries(rows);
        const std::string bytes = ComposeListFile(entries);
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path dir_;
    // Declared before the window, as the profile is, so that both outlive it even without
    // TearDown: the window holds plain pointers to them.
    std::unique_ptr<FontServices> fonts_;
    MapProfile profile_;
    std::unique_ptr<MainWindow> window_;
    // Neither pointer owns anything, and both are good only as long as the window of the last
    // Open. script_ is null when the real dialogs are in use.
    HistoryCommands* commands_ = nullptr;
    ScriptedPrompts* script_ = nullptr;
    std::vector<QString> panelMessages_;
};

TEST_F(HistoryGuiTest, ListShowsTheRowsInColumns) {
    Open();
    EXPECT_EQ(list().model(), &commands_->model());
    EXPECT_TRUE(list().showGrid());
    EXPECT_TRUE(list().horizontalHeader()->sectionsMovable());
    EXPECT_EQ(list().selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list().selectionMode(), QAbstractItemView::ExtendedSelection);
    // With sorting off a row of the view is the same row of the history, so positions in the
    // selection can be used as positions in the list.
    EXPECT_FALSE(list().isSortingEnabled());
    EXPECT_EQ(list().columnWidth(0), 340);
    // The line break inside the text is shown as one space, so the row keeps to a single line. The
    // other fields are shown just as they are stored.
    Fill({{u"سطر\r\nثان", u"Amiri", u"25", u"120", u"4", 0x2030}});
    const QStringList expected = {QStringLiteral("سطر ثان"), QStringLiteral("Amiri"),
                                  QStringLiteral("25"), QStringLiteral("120"), QStringLiteral("4")};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list().model()->index(0, column).data().toString(), expected[column]);
        EXPECT_EQ(list().model()->headerData(column, Qt::Horizontal).toString(),
                  ToQString(history_panel_texts::kColumns[column]));
    }
}

TEST_F(HistoryGuiTest, AddButtonRecordsThePanelsState) {
    Open();
    // With no text there is nothing to record and no message is shown, yet the history counts as
    // changed.
    button(ctl::AddButton)->click();
    EXPECT_TRUE(commands_->history().empty());
    EXPECT_TRUE(commands_->history().unsavedChanges);
    EXPECT_TRUE(script_->messages.empty());

    // Starts from a known word, so that the whole word of the recorded row can be compared below
    // and not just the bits that were clicked.
    panel().ApplySettings(Presets()[*FindPreset("general")].word);
    panel().originalEdit()->setPlainText(QStringLiteral("سلام\nعليكم"));
    panel().sizeCombo()->setEditText(QString());
    panel().justifyWidthEdit()->setText(QStringLiteral("150"));
    panel().tabWidthEdit()->setText(QStringLiteral("6"));
    button(ctl::ArabicDigits)->click();
    button(ctl::ReverseLetters)->click();
    button(ctl::TableOnly)->click();
    button(ctl::AddButton)->click();
    // Justify goes on after the first row was added. That is why the older row records a width of
    // 0 although the box already says 150, and the newer one records 150.
    button(ctl::Justify)->click();
    panel().originalEdit()->setPlainText(QStringLiteral("second"));
    button(ctl::AddButton)->click();

    ASSERT_EQ(commands_->history().size(), 2u);
    // A new conversion goes on top, so the row added first is now at 1. Fill is different: it
    // appends at the bottom.
    const HistoryEntry& older = commands_->history().at(1);
    // The box separates lines by LF alone, the row stores CR LF.
    EXPECT_EQ(older.text, u"سلام\r\nعليكم");
    EXPECT_EQ(older.font, ToU16(panel().fontCombo()->currentText()));
    EXPECT_FALSE(older.font.empty());
    EXPECT_EQ(older.justifyWidth, u"0");
    EXPECT_EQ(older.tabWidth, u"6");
    EXPECT_EQ(older.settings, bits::kReverseLetters | bits::kArabicDigits | bits::kTableOnly |
                                  bits::kPreserveSpaces | bits::kLogicalEmbedding);
    const HistoryEntry& newer = commands_->history().at(0);
    EXPECT_EQ(newer.text, u"second");
    EXPECT_EQ(newer.justifyWidth, u"150");
    EXPECT_TRUE(newer.settings & bits::kJustify);
    EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("second"));
}

// This is about recording: the row gets 20. A row read from a file with an empty size is another
// matter, and a redo from the command line takes that as 30.
TEST_F(HistoryGuiTest, AnEmptySizeBoxIsRecordedAsTwenty) {
    Open();
    panel().originalEdit()->setPlainText(QStringLiteral("x"));
    panel().sizeCombo()->setEditText(QString());
    commands_->AddConversion();
    ASSERT_EQ(commands_->history().size(), 1u);
    EXPECT_EQ(commands_->history().at(0).size, u"20");
}

TEST_F(HistoryGuiTest, RedoBringsBackTheTopmostSelectedRowAndConverts) {
    Open();
    // A combination that is no preset's, so the presets box has to fall back to its placeholder.
    const SettingsWord tableOnly = 0x2030 | bits::kTableOnly | bits::kJustify | bits::kReverseWords;
    Fill({Row(u"r0"),
          Row(u"r1"),
          {u"بيت\r\nكبير", u"kacstone", u"44", u"130", u"5", tableOnly},
          Row(u"r3"),
          Row(u"r4"),
          Row(u"r5")});
    // Row 5 is selected before row 2, so taking the first one selected would bring back the wrong
    // row.
    Select({5, 2});
    button(ctl::RedoButton)->click();

    EXPECT_EQ(panel().originalEdit()->toPlainText(), QStringLiteral("بيت\nكبير"));
    // The row says "kacstone"; the installed face is found whatever the case and shown under its
    // own name.
    EXPECT_EQ(panel().fontCombo()->currentText(), QStringLiteral("KacstOne"));
    EXPECT_EQ(panel().sizeCombo()->currentText(), QStringLiteral("44"));
    EXPECT_EQ(panel().justifyWidthEdit()->text(), QStringLiteral("130"));
    EXPECT_EQ(panel().tabWidthEdit()->text(), QStringLiteral("5"));
    EXPECT_EQ(panel().options().conversionMode, ConversionMode::TableOnly);
    EXPECT_TRUE(button(ctl::TableOnly)->isChecked());
    EXPECT_TRUE(button(ctl::Justify)->isChecked());
    EXPECT_TRUE(button(ctl::ReverseWords)->isChecked());
    EXPECT_EQ(panel().originalEdit()->font().family(), QStringLiteral("KacstOne"));
    // The table conversion ran: the letters came back as presentation forms.
    const QString converted = panel().convertedEdit()->toPlainText();
    ASSERT_FALSE(converted.isEmpty());
    // The first letter of the first word and the middle of the second are the same letter, beh.
    // U+FE91 and U+FE92 are its initial and medial forms, which plain text does not contain, so
    // finding either shows that letters were joined.
    EXPECT_TRUE(converted.contains(QChar(0xFE91)) || converted.contains(QChar(0xFE92)));
    // Bringing a row back changes the panel, not the history.
    EXPECT_FALSE(commands_->history().unsavedChanges);
    // Settings that are no preset's: the presets box says so.
    EXPECT_EQ(panel().presetCombo()->currentIndex(), -1);
    EXPECT_EQ(panel().presetCombo()->placeholderText(), QStringLiteral("مخصص"));

    // Without justification the width box is 0; a row whose font and numbers match nothing
    // leaves the font box empty and zeros in the boxes.
    Fill({{u"x", u"No Such Face", u"", u"wide", u"tab", 0x2030}});
    // Fill appended to the six rows above, so the new one is row 6.
    Select({6});
    commands_->RedoConversion();
    EXPECT_EQ(panel().fontCombo()->currentIndex(), -1);
    EXPECT_EQ(panel().justifyWidthEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(panel().tabWidthEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(button(ctl::Justify)->isChecked());
    // A row made with a preset's settings shows that preset, whatever the box showed.
    EXPECT_EQ(panel().presetCombo()->currentText(), QStringLiteral("إعدادات عامة"));

    // The row's text put back converts once, with no live conversion after it.
    QTest::qWait(400);
    EXPECT_EQ(panel().originalEdit()->toPlainText(), QStringLiteral("x"));
}

TEST_F(HistoryGuiTest, RedoWithoutSelectionAsksForARow) {
    Open();
    Fill({Row(u"r0")});
    list().clearSelection();
    button(ctl::RedoButton)->click();
    EXPECT_EQ(script_->messages, std::vector<QString>{T(HistoryText::SelectRowToRedo)});
    // The panel is left as it was, so a redo without a row cannot wipe out what the user was
    // typing.
    EXPECT_TRUE(panel().originalEdit()->toPlainText().isEmpty());
    EXPECT_FALSE(commands_->history().unsavedChanges);
}

TEST_F(HistoryGuiTest, DoubleClickRedoesTheRow) {
    Open();
    Fill({Row(u"first", 0x2030 | bits::kTableOnly), Row(u"second", 0x2030 | bits::kTableOnly)});
    // The rectangle is in the viewport's coordinates, and the viewport is also the widget that
    // receives an item view's mouse events. Row 1 is clicked, not row 0, so that a redo of the
    // first row would show.
    const QRect cell = list().visualRect(commands_->model().index(1, 0));
    DoubleClick(list().viewport(), cell.center());
    EXPECT_EQ(panel().originalEdit()->toPlainText(), QStringLiteral("second"));
    EXPECT_FALSE(panel().convertedEdit()->toPlainText().isEmpty());
}

TEST_F(HistoryGuiTest, DeleteRemovesTheSelectedRowsAfterAsking) {
    Open();
    Fill({Row(u"r0"), Row(u"r1"), Row(u"r2"), Row(u"r3")});

    button(ctl::DeleteButton)->click();
    // Without a selection no question is asked, just the message shown; the history counts as
    // changed all the same.
    EXPECT_EQ(script_->messages, std::vector<QString>{T(HistoryText::SelectRowsToDelete)});
    EXPECT_TRUE(commands_->history().unsavedChanges);

    Select({1, 2});
    // A refusal keeps the rows and their selection too, so the second click below needs no new
    // Select.
    script_->answers = {false};
    button(ctl::DeleteButton)->click();
    EXPECT_EQ(script_->questions, std::vector<QString>{T(HistoryText::ConfirmDelete)});
    EXPECT_EQ(commands_->history().size(), 4u);

    script_->answers = {true};
    button(ctl::DeleteButton)->click();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"r0", u"r3"}));
    EXPECT_EQ(commands_->model().rowCount(), 2);
}

TEST_F(HistoryGuiTest, SaveLoadAndMergeThroughTheDialogs) {
    // This test uses the real dialogs, so each command that opens one needs a driver, in a block
    // of its own so that it stops before the next step.
    Open({}, false);
    Fill({Row(u"a"), Row(u"b")});
    commands_->model().state().unsavedChanges = true;

    // Save as, with a name typed without its extension.
    {
        // The name is given without an extension, and the file on disk, the title and the profile
        // all have to show the one that was added.
        ModalDriver driver({ChooseFile(PathToQString(dir_ / "saved"))});
        commands_->SaveListAs();
        EXPECT_TRUE(driver.done());
    }
    const fs::path saved = dir_ / "saved.txd";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(commands_->history().currentListFile, saved);
    EXPECT_FALSE(commands_->history().unsavedChanges);
    EXPECT_EQ(window_->windowTitle(), TitleFor(saved));
    EXPECT_EQ(profile_.strings["encode_list"], saved.u16string());

    // Load afresh: the load-or-merge dialog, then the open dialog.
    const fs::path other = WriteList("other.txd", {Row(u"o1"), Row(u"o2"), Row(u"o3")});
    {
        // The actions follow the order of the dialogs: first load or merge, then the file. No save
        // question comes between them, because the save above cleared the unsaved mark.
        ModalDriver driver({Click("loadNewButton"), ChooseFile(PathToQString(other))});
        commands_->LoadList();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"o1", u"o2", u"o3"}));
    EXPECT_EQ(window_->windowTitle(), TitleFor(other));
    EXPECT_EQ(profile_.strings["encode_list"], other.u16string());

    // Merge the saved list below.
    {
        // The merged rows go below and the list loaded before stays the current file. The result
        // is in no file yet, so it counts as unsaved.
        ModalDriver driver({Click("mergeButton"), ChooseFile(PathToQString(saved))});
        commands_->LoadList();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"o1", u"o2", u"o3", u"a", u"b"}));
    EXPECT_TRUE(commands_->history().unsavedChanges);
    EXPECT_EQ(commands_->history().currentListFile, other);

    // Cancel in the load-or-merge dialog changes nothing, not even the title.
    window_->setWindowTitle(QStringLiteral("unchanged"));
    {
        // The merge left unsaved rows, but one action is enough: load or merge is asked ahead of
        // the save question, so cancelling there ends the command at once.
        ModalDriver driver({Click("cancelButton")});
        commands_->LoadList();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(commands_->history().size(), 5u);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("unchanged"));

    // Closing offers to save; Don't save ends without saving.
    QString question;
    {
        // Closing does ask, because the merged rows are still unsaved.
        ModalDriver driver({Answer(QMessageBox::Discard, &question)});
        window_->close();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(question, T(HistoryText::OfferToSave));
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(HistoryGuiTest, CancellingTheOpenDialogChangesNothing) {
    Open();
    Fill({Row(u"a")});
    const fs::path current = dir_ / "current.txd";
    // Set directly in the state, which does not touch the title, so UpdateTitle has to follow.
    commands_->model().state().currentListFile = current;
    commands_->UpdateTitle();
    for (int choice : {LoadOrMergeDialog::LoadNew, LoadOrMergeDialog::Merge}) {
        // No path is queued, so the open dialog that follows counts as cancelled.
        script_->choices = {choice};
        commands_->LoadList();
        // The choice doubles as the round's number: LoadNew is 0 and Merge is 1, so the dialog has
        // been shown once after the first round and twice after the second.
        EXPECT_EQ(script_->loadOrMergeShown, choice + 1);
        EXPECT_EQ(commands_->history().currentListFile, current);
        EXPECT_EQ(commands_->history().size(), 1u);
        EXPECT_EQ(window_->windowTitle(), TitleFor(current));
    }
    EXPECT_EQ(script_->titles,
              (std::vector<QString>{T(HistoryText::LoadTitle), T(HistoryText::MergeTitle)}));
}

// The list dialogs open where the user last was: the remembered list's folder at first,
// then the folder of the last list chosen.
TEST_F(HistoryGuiTest, TheListDialogsOpenInTheLastFolder) {
    fs::create_directory(dir_ / "first");
    fs::create_directory(dir_ / "second");
    // The file itself does not exist; its folder is what the dialogs need.
    profile_.strings["encode_list"] = (dir_ / "first" / "gone.txd").u16string();
    Open();
    Fill({Row(u"a")});
    commands_->SaveListAs();  // cancelled
    // This dialog still opens in "first", since the cancelled one chose nothing. The path it
    // returns moves the next one to "second", which gives first, first, second.
    script_->savePaths = {PathToQString(dir_ / "second" / "saved.txd")};
    commands_->SaveListAs();
    commands_->SaveListAs();  // cancelled
    EXPECT_EQ(script_->folders,
              (std::vector<QString>{PathToQString(dir_ / "first"), PathToQString(dir_ / "first"),
                                    PathToQString(dir_ / "second")}));
}

// The real open dialog: it opens in the folder asked for, and its path boxes read left to
// right in the right-to-left dialog.
TEST_F(HistoryGuiTest, TheFileDialogShowsPathsLeftToRight) {
    App();
    QWidget parent;
    DialogPrompts prompts(&parent);
    QString folder;
    std::vector<Qt::LayoutDirection> directions;
    // Declared after the variables its action captures by reference, so it is destroyed before
    // them.
    ModalDriver driver({[&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        folder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        // These are the names Qt gives the boxes inside its own file dialog, so they can be found
        // only when that one is shown and not the system's.
        for (const char* name : {"lookInCombo", "fileNameEdit"}) {
            auto* box = dialog->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(box, nullptr) << name;
            directions.push_back(box->layoutDirection());
        }
        dialog->reject();
    }});
    EXPECT_TRUE(prompts.AskOpenPath(QStringLiteral("عنوان"), PathToQString(dir_)).isEmpty());
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(folder, PathToQString(dir_));
    EXPECT_EQ(directions, (std::vector<Qt::LayoutDirection>{Qt::LeftToRight, Qt::LeftToRight}));
}

// With no rows there is nothing to replace or to merge with, so the file dialog comes straight
// away.
TEST_F(HistoryGuiTest, LoadingIntoAnEmptyHistorySkipsTheChoice) {
    Open();
    const fs::path file = WriteList("list.txd", {Row(u"x")});
    script_->openPaths = {PathToQString(file)};
    commands_->LoadList();
    EXPECT_EQ(script_->loadOrMergeShown, 0);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"x"});
    EXPECT_EQ(window_->windowTitle(), TitleFor(file));
}

TEST_F(HistoryGuiTest, FailedLoadShowsItsTextAndKeepsTheTitleAndProfile) {
    Open();
    Fill({Row(u"a")});
    // Written after Open, so that the window does not try to load this path as it starts.
    profile_.strings["encode_list"] = u"/kept.txd";
    window_->setWindowTitle(QStringLiteral("unchanged"));
    script_->choices = {LoadOrMergeDialog::LoadNew};
    script_->openPaths = {PathToQString(dir_ / "missing.txd")};
    commands_->LoadList();
    EXPECT_EQ(script_->messages, std::vector<QString>{T(HistoryText::CannotOpenListFile)});
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"a"});
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("unchanged"));
    EXPECT_EQ(profile_.strings["encode_list"], u"/kept.txd");
}

// A failed save says what failed and names the path, in one message.
TEST_F(HistoryGuiTest, FailedSaveSaysWhatFailedAndWhere) {
    // Two ways to fail before anything is written: the folder is not there, or the path is itself
    // a folder. In both the rows stay unsaved, and no file becomes the current one.
    Open();
    fs::create_directory(dir_ / "folder.txd");
    const struct {
        fs::path path;
        HistoryText reason;
    } cases[] = {
        {dir_ / "no" / "folder.txd", HistoryText::FolderMissing},
        {dir_ / "folder.txd", HistoryText::NotARegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        Fill({Row(u"a")});
        commands_->model().state().unsavedChanges = true;
        script_->messages.clear();
        script_->savePaths = {PathToQString(c.path)};
        window_->setWindowTitle(QStringLiteral("unchanged"));
        EXPECT_EQ(commands_->SaveListAs(), SaveOutcome::Failed);
        // The reason comes first, then the path on a line of its own between U+2066 and U+2069,
        // which keep it left to right inside the Arabic message.
        EXPECT_EQ(script_->messages,
                  std::vector<QString>{T(c.reason) + QLatin1Char('\n') + QChar(0x2066) +
                                       PathToQString(c.path) + QChar(0x2069)});
        EXPECT_TRUE(commands_->history().unsavedChanges);
        EXPECT_TRUE(commands_->history().currentListFile.empty());
        EXPECT_EQ(window_->windowTitle(), QStringLiteral("unchanged"));
        // Counted and not read by its key, because the map's [] would create the very entry that
        // must be missing.
        EXPECT_EQ(profile_.strings.count("encode_list"), 0u);
    }
}

// Only "don't save" drops the rows: Cancel, and Save with the save dialog cancelled, keep
// them and the list's file.
TEST_F(HistoryGuiTest, NewListDropsTheRowsOnlyWhenTheUserSaysSo) {
    Open();
    const struct {
        SaveAnswer answer;
        bool dropped;
    } cases[] = {
        {SaveAnswer::Discard, true},
        {SaveAnswer::Save, false},  // then the save dialog is cancelled
        {SaveAnswer::Cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        Fill({Row(u"a")});
        commands_->model().state().unsavedChanges = true;
        // Without a current file Save has to ask for a name. No path is queued, so that dialog is
        // cancelled and the rows stay.
        commands_->model().state().currentListFile.clear();
        profile_.strings["encode_list"] = u"/remembered.txd";
        window_->setWindowTitle(QStringLiteral("before"));
        script_->saveAnswers = {c.answer};
        commands_->NewList();
        EXPECT_EQ(commands_->history().empty(), c.dropped);
        EXPECT_EQ(commands_->history().unsavedChanges, !c.dropped);
        EXPECT_EQ(window_->windowTitle(),
                  c.dropped ? T(HistoryText::TitlePrefix) + "    " : QStringLiteral("before"));
        // An emptied list does not forget the remembered file, which is why a restart can open it
        // again.
        EXPECT_EQ(profile_.strings["encode_list"], u"/remembered.txd");
    }
    // One save dialog in three rounds: it belongs to the Save answer, while Discard and Cancel
    // open none.
    EXPECT_EQ(script_->titles, std::vector<QString>{T(HistoryText::SaveAsTitle)});
}

// The real question: three answers, and Escape or the close box keep the rows, on the new
// list command, on load and on closing the window.
TEST_F(HistoryGuiTest, EscapeOnTheSaveQuestionKeepsTheRows) {
    Open({}, false);
    // Also checks that the question has exactly its three buttons and that their labels are
    // Arabic, before it presses Escape.
    const auto escape = [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        ASSERT_EQ(box->buttons().size(), 3);
        for (QMessageBox::StandardButton which :
             {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
            ASSERT_NE(box->button(which), nullptr);
            EXPECT_EQ(box->button(which)->text().front().script(), QChar::Script_Arabic);
        }
        EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("إلغاء"));
        QTest::keyClick(box, Qt::Key_Escape);
    };
    const auto closeBox = [](QWidget* modal) { modal->close(); };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"new list", [this] { commands_->NewList(); }},
        {"load", [this] { commands_->LoadList(); }},
        {"close", [this] { window_->close(); }},
    };
    for (const auto& [name, run] : commands) {
        // The two lambdas have different types, so they are wrapped to go in one list.
        for (const auto& answer :
             {std::function<void(QWidget*)>(escape), std::function<void(QWidget*)>(closeBox)}) {
            SCOPED_TRACE(name);
            // The round before kept its two rows, and Fill would add to them.
            commands_->model().Clear();
            Fill({Row(u"a"), Row(u"b")});
            commands_->model().state().unsavedChanges = true;
            std::vector<std::function<void(QWidget*)>> steps;
            // Loading asks first whether to load or merge, so that dialog needs an action ahead of
            // the one for the save question.
            if (std::string_view(name) == "load") {
                steps.push_back(Click("loadNewButton"));
            }
            steps.push_back(answer);
            ModalDriver driver(std::move(steps));
            run();
            EXPECT_TRUE(driver.done());
            EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"a", u"b"}));
            EXPECT_TRUE(commands_->history().unsavedChanges);
            EXPECT_TRUE(window_->isVisible());
        }
    }
}

// Closing asks to save; when that save fails the window stays open with the rows, and a
// later close can still end the program.
TEST_F(HistoryGuiTest, ClosingStaysOpenWhenTheSaveItAskedForFails) {
    Open();
    Fill({Row(u"a"), Row(u"b")});
    commands_->model().state().unsavedChanges = true;
    // The list has a file already, so Save asks for no name. The folder is missing, and that makes
    // the save fail.
    commands_->model().state().currentListFile = dir_ / "no" / "such" / "list.txd";
    script_->saveAnswers = {SaveAnswer::Save};
    window_->close();
    EXPECT_TRUE(window_->isVisible());
    ASSERT_EQ(script_->messages.size(), 1u);
    EXPECT_TRUE(script_->messages[0].startsWith(T(HistoryText::FolderMissing)));
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_TRUE(commands_->history().unsavedChanges);
    // A refused close has to leave a working window behind, so its timer must still be running.
    EXPECT_TRUE(window_->shell()->tipsTimer().isActive());

    // Yes with the save dialog cancelled: nothing saved, so the window stays too.
    commands_->model().state().currentListFile.clear();
    script_->saveAnswers = {SaveAnswer::Save};
    window_->close();
    EXPECT_TRUE(window_->isVisible());

    // Each refused close leaves the unsaved mark set, so the question comes again each time until
    // Discard lets the window go.
    script_->saveAnswers = {SaveAnswer::Cancel};
    window_->close();
    EXPECT_TRUE(window_->isVisible());

    script_->saveAnswers = {SaveAnswer::Discard};
    window_->close();
    EXPECT_FALSE(window_->isVisible());
}

// A new list after a failed save keeps the rows.
TEST_F(HistoryGuiTest, NewListKeepsTheRowsWhenTheSaveFails) {
    Open();
    Fill({Row(u"a")});
    commands_->model().state().unsavedChanges = true;
    commands_->model().state().currentListFile = dir_ / "no" / "such" / "list.txd";
    script_->saveAnswers = {SaveAnswer::Save};
    commands_->NewList();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"a"});
    EXPECT_EQ(commands_->history().currentListFile, dir_ / "no" / "such" / "list.txd");

    // Loading afresh would replace the rows, so it asks to save them as well. The save fails
    // again, and the queued path must not be loaded.
    script_->choices = {LoadOrMergeDialog::LoadNew};
    script_->saveAnswers = {SaveAnswer::Save};
    script_->openPaths = {PathToQString(WriteList("other.txd", {Row(u"other")}))};
    commands_->LoadList();
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"a"}) << "the load stops too";
}

// A list that breaks after some rows changes nothing; the rows read before the error are
// offered, and come in as unsaved rows below the history's own only when the user wants.
TEST_F(HistoryGuiTest, ReadableRowsOfABrokenListAreOffered) {
    Open();
    const fs::path current = WriteList("hist1.txd", {Row(u"h1"), Row(u"h2"), Row(u"h3")});
    script_->openPaths = {PathToQString(current)};
    commands_->LoadList();
    ASSERT_EQ(Texts(), (std::vector<std::u16string>{u"h1", u"h2", u"h3"}));

    // One complete row, then a second entry that breaks off. Each character is written as its low
    // byte and a zero, little-endian UTF-16, which works because these are all ASCII.
    std::string broken = ComposeListFile(std::vector<HistoryEntry>{Row(u"readable")});
    for (char16_t c : std::u16string_view(u"----- encode 2-----\r\n9999\r\nshort\r\n")) {
        broken.push_back(static_cast<char>(c));
        broken.push_back('\0');
    }
    const fs::path brokenPath = dir_ / "broken.txd";
    std::ofstream(brokenPath, std::ios::binary)
        .write(broken.data(), static_cast<std::streamsize>(broken.size()));
    const QString title = window_->windowTitle();
    // Refusing comes first: adding the row sets the unsaved mark, which would bring a save
    // question into the round after it.
    for (bool add : {false, true}) {
        script_->questions.clear();
        script_->choices = {LoadOrMergeDialog::LoadNew};
        script_->openPaths = {PathToQString(brokenPath)};
        script_->answers = {add};
        commands_->LoadList();
        ASSERT_EQ(script_->questions.size(), 1u);
        EXPECT_EQ(script_->questions[0], T(HistoryText::ListFileDamaged) + QLatin1Char('\n') +
                                             T(HistoryText::AddReadableRows).arg(1));
        // In both rounds the current file stays the list loaded before, even when a row of the
        // broken one was taken in.
        EXPECT_EQ(commands_->history().currentListFile, current);
        EXPECT_EQ(window_->windowTitle(), title);
        EXPECT_EQ(commands_->history().unsavedChanges, add);
    }
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"h1", u"h2", u"h3", u"readable"}));
    EXPECT_EQ(list().model()->rowCount(), 4);

    // Notes are no list: the message alone, and nothing changes.
    const fs::path notes = dir_ / "notes.txd";
    std::ofstream(notes, std::ios::binary) << "ملاحظات\nأخرى\n";
    script_->messages.clear();
    script_->choices = {LoadOrMergeDialog::LoadNew};
    // The row added above is unsaved, so the save question comes first. Discard alone does not
    // drop the rows: the load then fails, and all four are still there.
    script_->saveAnswers = {SaveAnswer::Discard};
    script_->openPaths = {PathToQString(notes)};
    commands_->LoadList();
    EXPECT_EQ(script_->messages, std::vector<QString>{T(HistoryText::ListFileDamaged)});
    EXPECT_EQ(commands_->history().size(), 4u);
    EXPECT_EQ(commands_->history().currentListFile, current);
}

// A list zeroed inside its second row loads as nothing: the first row is offered as an
// unsaved row, the file never becomes the current list, so a save cannot write the
// shortened list over it.
TEST_F(HistoryGuiTest, ADamagedListIsNotTakenAsTheCurrentList) {
    Open();
    std::string bytes =
        ComposeListFile(std::vector<HistoryEntry>{Row(u"one"), Row(u"two"), Row(u"three")});
    // The start of the second row: two bytes ahead of the first entry, then that entry's length.
    // The zeros eight bytes further on leave the file's length as it was, so only its content
    // shows the damage.
    const std::size_t row2 = 2 + ComposeListEntry(Row(u"one"), 1).size();
    bytes[row2 + 8] = bytes[row2 + 9] = '\0';
    const fs::path damaged = dir_ / "damaged.txd";
    std::ofstream(damaged, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const QString title = window_->windowTitle();

    // The history is empty, so no load-or-merge choice has to be queued.
    script_->openPaths = {PathToQString(damaged)};
    script_->answers = {true};
    commands_->LoadList();
    ASSERT_EQ(script_->questions.size(), 1u);
    EXPECT_EQ(script_->questions[0], T(HistoryText::ListFileDamaged) + QLatin1Char('\n') +
                                         T(HistoryText::AddReadableRows).arg(1));
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"one"});
    EXPECT_TRUE(commands_->history().unsavedChanges);
    EXPECT_TRUE(commands_->history().currentListFile.empty());
    EXPECT_EQ(window_->windowTitle(), title);

    // Save asks for a name; cancelled, the damaged file keeps all its bytes.
    EXPECT_EQ(commands_->SaveList(), SaveOutcome::Cancelled);
    std::ifstream in(damaged, std::ios::binary);
    // The empty braces make the iterator that marks the end of the stream, so the whole file is
    // read and compared.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// The selection is read by ranges: every other row of thousands selected one by one, rows
// selected twice, a row taken out again, a row of which only some cells are selected and
// one whose cells are selected in two parts. The rows are those Qt itself says are
// selected, and deleting takes exactly them.
TEST_F(HistoryGuiTest, AScatteredSelectionDeletesExactlyItsRows) {
    Open();
    constexpr int kRows = 4000;
    commands_->model().Rebuild([](HistoryList& history) {
        for (int i = 0; i < kRows; ++i) {
            history.Append(Row(u"row " + ToU16(QString::number(i))));
        }
    });
    QItemSelectionModel& selection = *list().selectionModel();
    const QAbstractItemModel& model = *list().model();
    const int lastColumn = model.columnCount() - 1;
    auto cells = [&](int row, int left, int right) {
        return QItemSelection(model.index(row, left), model.index(row, right));
    };
    list().clearSelection();
    // Each select adds a range of its own, about two thousand of them.
    for (int row = 0; row < kRows; row += 2) {
        selection.select(cells(row, 0, lastColumn), QItemSelectionModel::Select);
    }
    // Adds the odd rows from 11 to 19 and selects the even ones from 10 to 20 a second time. Each
    // of those must still be counted once.
    selection.select(QItemSelection(model.index(10, 0), model.index(20, lastColumn)),
                     QItemSelectionModel::Select);  // overlaps rows selected already
    selection.select(cells(14, 0, lastColumn), QItemSelectionModel::Deselect);
    selection.select(cells(1001, 0, 1), QItemSelectionModel::Select);  // part of a row only
    selection.select(cells(1003, 0, 1), QItemSelectionModel::Select);  // the whole row in two
    selection.select(cells(1003, 2, lastColumn), QItemSelectionModel::Select);

    std::vector<std::size_t> expected;
    for (const QModelIndex& index : selection.selectedRows()) {
        expected.push_back(static_cast<std::size_t>(index.row()));
    }
    // Qt promises no order for selectedRows, whereas SelectedRows has to give ascending rows, and
    // the walk below needs them so.
    std::sort(expected.begin(), expected.end());
    // These check the reference itself: 14 was taken out, 1001 is selected in part, 1003 became
    // whole from two parts and 15 came with the block. If Qt saw it otherwise, the comparison
    // after them would prove nothing.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 14u), 0);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 1001u), 0);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 1003u), 1);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 15u), 1);
    EXPECT_EQ(SelectedRows(list()), expected);

    std::vector<std::u16string> kept;
    // Goes through all rows with one position in the sorted selection. Of the 4000 rows 2005 are
    // selected: 1999 even ones, five odd ones from the block and row 1003. So 1995 are kept, in
    // their old order.
    for (std::size_t i = 0, next = 0; i < std::size_t(kRows); ++i) {
        if (next < expected.size() && expected[next] == i) {
            ++next;
        } else {
            kept.push_back(u"row " + ToU16(QString::number(int(i))));
        }
    }
    script_->answers = {true};
    commands_->DeleteConversions();
    EXPECT_EQ(Texts(), kept);
}

// Rows go in runs of neighbours, one removal signal per run; many runs reset the view once.
TEST(HistoryModel, RemovesRowsInRuns) {
    HistoryModel model;
    model.Rebuild([](HistoryList& history) {
        for (int i = 0; i < 400; ++i) {
            // Each row is a single character of its own, 0x0600 plus its index, so a text tells
            // where the row stood.
            history.Append(Row(std::u16string(1, static_cast<char16_t>(0x0600 + i))));
        }
    });
    // The spies are made after the filling, so its signals are not counted.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Remove({1, 2, 3, 7, 8, 399});
    ASSERT_EQ(removed.size(), 3);
    // The last run goes first, so removing it does not shift the rows still to be removed.
    // Arguments 1 and 2 of the signal are the first and last row of the run: 399, then 7 to 8,
    // then 1 to 3.
    EXPECT_EQ(removed[0][1].toInt(), 399);
    EXPECT_EQ(removed[1][1].toInt(), 7);
    EXPECT_EQ(removed[1][2].toInt(), 8);
    EXPECT_EQ(removed[2][1].toInt(), 1);
    EXPECT_EQ(removed[2][2].toInt(), 3);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.rowCount(), 394);
    // Rows 1 to 3 are gone, so what was row 4 has moved up to 1.
    EXPECT_EQ(model.history().at(1).text, std::u16string(1, char16_t(0x0604)));

    std::vector<std::size_t> everyOther;
    // 197 rows with no two of them neighbours would be 197 signals. The model resets once instead,
    // and the count of removals stays at 3.
    for (std::size_t i = 0; i < 394; i += 2) {
        everyOther.push_back(i);
    }
    // A copy of the text, since removing the rows moves the entry: it stands at 0 afterwards.
    const std::u16string second = model.history().at(1).text;
    model.Remove(everyOther);
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 197);
    EXPECT_EQ(model.history().at(0).text, second);
}

TEST_F(HistoryGuiTest, ARestartReopensTheLastList) {
    Open();
    Fill({Row(u"kept 1"), Row(u"kept 2")});
    const fs::path path = dir_ / "last.txd";
    ASSERT_TRUE(commands_->WriteListFile(PathToQString(path)));
    // Empties the history, so the rows seen after the second Open can only have come from the
    // file, whose path the profile still holds.
    commands_->NewList();

    Open();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"kept 1", u"kept 2"}));
    EXPECT_EQ(commands_->history().currentListFile, path);
    EXPECT_FALSE(commands_->history().unsavedChanges);
    EXPECT_EQ(window_->windowTitle(), TitleFor(path));
    EXPECT_TRUE(script_->messages.empty());
}

TEST_F(HistoryGuiTest, CommandLineListWinsAndAMissingOneIsReportedOnce) {
    const fs::path remembered = WriteList("remembered.txd", {Row(u"remembered")});
    profile_.strings["encode_list"] = remembered.u16string();
    const fs::path spaced = WriteList("with blanks.txd", {Row(u"spaced")});

    // An unquoted blank split the path into two arguments. They have to be joined by a blank again
    // and lose their quotes, which gives "with blanks.txd".
    Open({QStringLiteral("\"") + PathToQString(dir_ / "with"), QStringLiteral("blanks.txd\"")});
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"spaced"});
    EXPECT_EQ(window_->windowTitle(), TitleFor(spaced));

    // The count starts again here, so it covers the next Open alone.
    profile_.stringReads = 0;
    Open({PathToQString(dir_ / "missing.txd")});
    EXPECT_EQ(script_->messages, std::vector<QString>{T(HistoryText::CannotOpenListFile)});
    EXPECT_TRUE(commands_->history().empty());
    EXPECT_TRUE(commands_->history().currentListFile.empty());
    EXPECT_EQ(profile_.stringReads, 0) << "the remembered list is not tried";
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("تازو"));

    // A pair of quotes with nothing between them counts as no argument, so the remembered list is
    // opened. It is still the one set at the start: opening a list from the command line did not
    // replace it.
    Open({QStringLiteral("\"\"")});
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"remembered"});
}

TEST_F(HistoryGuiTest, LoadOrMergeDialogChoices) {
    App();
    const struct {
        const char* button;
        int choice;
        int result;
    } cases[] = {{"loadNewButton", LoadOrMergeDialog::LoadNew, QDialog::Accepted},
                 {"mergeButton", LoadOrMergeDialog::Merge, QDialog::Accepted},
                 {"cancelButton", LoadOrMergeDialog::Cancel, QDialog::Rejected}};
    for (const auto& c : cases) {
        LoadOrMergeDialog dialog;
        // The choice starts as LoadNew, so each way of cancelling has to set Cancel itself. A
        // caller that reads just the choice would otherwise load.
        EXPECT_EQ(dialog.m_choice, LoadOrMergeDialog::LoadNew);
        EXPECT_EQ(dialog.windowTitle(), ToQString(load_or_merge_texts::kCaption));
        EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
        // Built before exec(), which returns only after the click. Each round uses a fresh dialog,
        // so no choice is left over from the one before.
        ModalDriver driver({Click(c.button)});
        EXPECT_EQ(dialog.exec(), c.result) << c.button;
        EXPECT_EQ(dialog.m_choice, c.choice) << c.button;
    }
    LoadOrMergeDialog escaped;
    // Escape presses no button, so this is a separate way out that has to end in the same choice
    // as the cancel button.
    ModalDriver driver({[](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
    escaped.exec();
    EXPECT_EQ(escaped.m_choice, LoadOrMergeDialog::Cancel);
    for (QPushButton* button : escaped.findChildren<QPushButton*>()) {
        // Without a default button Enter does not choose by accident between replacing the rows
        // and merging.
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << "no default button";
    }
    // Cancel spelt with its hamza; the two choices joined by one «أو».
    EXPECT_EQ(escaped.findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("إلغاء"));
    const QString explanation = ToQString(load_or_merge_texts::kExplanation);
    EXPECT_EQ(explanation.count(QStringLiteral("أو")), 1);
}

}  // namespace
}  // namespace tazu
