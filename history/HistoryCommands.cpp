/*
 * Connects the panel's buttons and row list to the history model: storing the current input as a
 * row, putting a row back into the panel, deleting rows, and loading or saving the list file. The
 * rows, the unsaved flag and the current file are read and changed through m_model, while
 * questions and messages go through m_prompts, which can be replaced. NewList and a non-merging
 * LoadList first pass through OfferToSave, and go on only when it returns Saved. InstallHistory
 * creates the object, connects the signals and leaves the start-up read to a callback held by the
 * panel.
 */
#include "HistoryCommands.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <new>

#include "ControlIds.h"
#include "ConversionPanel.h"
#include "FontPreviewCombo.h"
#include "HistoryRules.h"
#include "HistoryTexts.h"
#include "ListFile.h"
#include "LoadOrMergeDialog.h"
#include "Profile.h"
#include "QtServices.h"
#include "SizeComboBox.h"

namespace tazu {

namespace {

// Holds the full path of the last list saved or loaded without merging; DialogFolder and
// OpenStartupList fall back on it.
constexpr const char* kListProfileValue = "encode_list";

QString Q(std::u16string_view text) {
    return ToQString(text);
}

// The edit boxes hold line feeds; history rows keep CR LF, as the original-text box does.
std::u16string WithCrLf(QString text) {
    // Pairs are reduced to line feeds first; otherwise an existing CR LF would come out as CR CR
    // LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToU16(text);
}

QString WithLf(std::u16string_view text) {
    QString result = ToQString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

// Resolves a relative path against the working directory, so the path kept in the profile still
// works when the program next starts elsewhere.
QString FullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

// The panel is the QObject parent and so deletes this object; the raw panel pointer relies on
// that.
HistoryCommands::HistoryCommands(ConversionPanel& panel, Profile* profile)
    : QObject(&panel),
      m_panel(&panel),
      m_profile(profile),
      m_prompts(std::make_unique<DialogPrompts>(&panel)) {
    // Find looks the object up by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("historyCommands"));
}

HistoryCommands::~HistoryCommands() = default;

HistoryCommands* HistoryCommands::Find(const QWidget* window) {
    return window == nullptr
               ? nullptr
               : window->findChild<HistoryCommands*>(QStringLiteral("historyCommands"));
}

void HistoryCommands::SetPrompts(std::unique_ptr<HistoryPrompts> prompts) {
    m_prompts = std::move(prompts);
}

void HistoryCommands::ShowMessage(std::u16string_view text) {
    m_prompts->ShowMessage(Q(text));
}

void HistoryCommands::AddConversion() {
    PanelTexts texts;
    texts.originalText = WithCrLf(m_panel->originalEdit()->toPlainText());
    FontPreviewCombo* fonts = m_panel->fontCombo();
    // With no current entry (index -1) the font name is stored empty, whatever text the combo
    // shows.
    texts.selectedFont = fonts->currentIndex() >= 0 ? ToU16(fonts->currentText()) : u"";
    texts.sizeText = ToU16(m_panel->sizeCombo()->currentText());
    texts.justifyWidthText = ToU16(m_panel->justifyWidthEdit()->text());
    texts.tabWidthText = ToU16(m_panel->tabWidthEdit()->text());

    m_model.state().unsavedChanges = true;
    // Without an entry from MakeHistoryEntry no row is inserted.
    if (std::optional<HistoryEntry> entry = MakeHistoryEntry(texts, m_panel->options())) {
        m_model.InsertTop(std::move(*entry));
    }
}

// Uses just the first of the selected rows, then converts again from the restored input.
void HistoryCommands::RedoConversion() {
    const std::vector<std::size_t> selected = SelectedRows(*m_panel->historyList());
    if (selected.empty()) {
        ShowMessage(Text(HistoryText::SelectRowToRedo));
        return;
    }
    FontPreviewCombo* fonts = m_panel->fontCombo();
    // Collected in combo order, so that the entry number in the plan can serve directly as the
    // combo index.
    std::vector<std::u16string> faces;
    faces.reserve(static_cast<std::size_t>(fonts->count()));
    for (int i = 0; i < fonts->count(); ++i) {
        faces.push_back(ToU16(fonts->itemText(i)));
    }
    const RedoPlan plan = PlanRedo(history().at(selected.front()), faces);

    fonts->setCurrentIndex(plan.fontEntry ? static_cast<int>(*plan.fontEntry) : -1);
    m_panel->SetOriginalText(WithLf(plan.text));
    m_panel->sizeCombo()->setEditText(Q(plan.sizeText));
    m_panel->ApplySettings(plan.settings);
    m_panel->justifyWidthEdit()->setText(QString::number(plan.justifyWidth));
    m_panel->tabWidthEdit()->setText(QString::number(plan.tabWidth));
    m_panel->ApplyTextFont();
    // Runs last, once text, font, size, options and widths are all in place.
    m_panel->Convert();
}

void HistoryCommands::DeleteConversions() {
    m_model.state().unsavedChanges = true;
    const std::vector<std::size_t> selected = SelectedRows(*m_panel->historyList());
    if (selected.empty()) {
        ShowMessage(Text(HistoryText::SelectRowsToDelete));
        return;
    }
    if (!m_prompts->AskYesNo(Q(Text(HistoryText::ConfirmDelete)))) {
        return;
    }
    m_model.Remove(selected);
}

// Reports a failure to the user itself, so callers only turn the result into an outcome. The
// folder and the start-up path are remembered only after a successful write.
bool HistoryCommands::WriteListFile(const QString& path) {
    const QString full = FullPath(path);
    // The qualifier is needed: inside the class, the plain name finds this member instead of the
    // free function.
    const ListFileWriteResult result = tazu::WriteListFile(m_model.state(), QStringToPath(full));
    if (!result.written) {
        // What failed, then where: the path as one left-to-right piece.
        const std::u16string_view what =
            result.message.empty() ? Text(HistoryText::SaveFailed) : result.message;
        m_prompts->ShowMessage(Q(what) + QLatin1Char('\n') + QChar(0x2066) + full + QChar(0x2069));
        return false;
    }
    NoteFolder(full);
    if (m_profile != nullptr) {
        m_profile->WriteString(kListProfileValue, ToU16(full));
    }
    return true;
}

// Exceptions pass through; LoadList and OpenStartupList call this inside a try block and turn them
// into messages.
void HistoryCommands::ReadListFile(const QString& path, bool merge) {
    const std::filesystem::path file = QStringToPath(FullPath(path));
    m_model.Rebuild([&](HistoryList& history) { tazu::ReadListFile(history, file, merge); });
}

void HistoryCommands::NoteFolder(const QString& file) {
    // Keeps the directory alone: /lists/a.txt gives /lists.
    m_folder = QFileInfo(file).absolutePath();
}

// The folder noted in this session wins, then that of the current list file, then that of the path
// in the profile. An empty result means none is known.
QString HistoryCommands::DialogFolder() const {
    if (!m_folder.isEmpty()) {
        return m_folder;
    }
    if (!history().currentListFile.empty()) {
        return QFileInfo(PathToQString(history().currentListFile)).absolutePath();
    }
    if (m_profile != nullptr) {
        const QString last = Q(m_profile->ReadString(kListProfileValue, u""));
        if (!last.isEmpty()) {
            return QFileInfo(last).absolutePath();
        }
    }
    return {};
}

// Saved means that the caller may go on, not that a file was written: it is also the answer when
// nothing has changed or the user discards the changes.
SaveOutcome HistoryCommands::OfferToSave() {
    if (!history().unsavedChanges) {
        return SaveOutcome::Saved;
    }
    switch (m_prompts->AskToSave(Q(Text(HistoryText::OfferToSave)))) {
        case SaveAnswer::Save:
            // A cancelled path dialog or a failed write comes back as such and stops the caller
            // too.
            return SaveList();
        case SaveAnswer::Discard:
            return SaveOutcome::Saved;
        case SaveAnswer::Cancel:
            break;
    }
    return SaveOutcome::Cancelled;
}

// Writing to the current file leaves the title alone; SaveListAs, which can choose another path,
// refreshes it.
SaveOutcome HistoryCommands::SaveList() {
    if (history().currentListFile.empty()) {
        return SaveListAs();
    }
    if (!WriteListFile(PathToQString(history().currentListFile))) {
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

SaveOutcome HistoryCommands::SaveListAs() {
    const QString path = m_prompts->AskSavePath(Q(Text(HistoryText::SaveAsTitle)), DialogFolder());
    if (path.isEmpty()) {
        return SaveOutcome::Cancelled;
    }
    if (WriteListFile(path)) {
        UpdateTitle();
        return SaveOutcome::Saved;
    }
    return SaveOutcome::Failed;
}

void HistoryCommands::NewList() {
    // Only what the user chose goes: a failed or cancelled save keeps the rows.
    if (OfferToSave() != SaveOutcome::Saved) {
        return;
    }
    // The empty list counts as unchanged and has no file, so the next SaveList asks for a path.
    m_model.Clear();
    m_model.state().unsavedChanges = false;
    m_model.state().currentListFile.clear();
    UpdateTitle();
}

// Rows that could be read despite the error are offered to the user; accepted ones are appended
// and leave the list unsaved.
void HistoryCommands::ReportLoadError(const Settings_file_error& error) {
    if (error.readableRows.empty()) {
        ShowMessage(error.message);
        return;
    }
    // The count is filled in before the error message is joined on, so a %1 in that message stays
    // plain text.
    const QString offer =
        Q(Text(HistoryText::AddReadableRows)).arg(QString::number(error.readableRows.size()));
    if (m_prompts->AskYesNo(Q(error.message) + QLatin1Char('\n') + offer)) {
        m_model.AppendRows(error.readableRows);
        m_model.state().unsavedChanges = true;
    }
}

// An empty list has nothing to merge with, so the question is skipped and the file is loaded as
// new.
void HistoryCommands::LoadList() {
    int choice = LoadOrMergeDialog::LoadNew;
    if (!history().empty()) {
        choice = m_prompts->AskLoadOrMerge();
    }
    // Any other answer ends the command with nothing changed.
    if (choice != LoadOrMergeDialog::LoadNew && choice != LoadOrMergeDialog::Merge) {
        return;
    }
    try {
        const bool merge = choice == LoadOrMergeDialog::Merge;
        // A merge keeps the present rows, so only a replacing load has to offer to save them.
        if (!merge && OfferToSave() != SaveOutcome::Saved) {
            return;
        }
        const QString path = m_prompts->AskOpenPath(
            Q(Text(merge ? HistoryText::MergeTitle : HistoryText::LoadTitle)), DialogFolder());
        if (path.isEmpty()) {
            return;  // cancelled: the list, its file and the title stay as they were
        }
        // Noted before reading, so the next dialog opens in this folder even if the file turns out
        // unreadable.
        NoteFolder(FullPath(path));
        ReadListFile(path, merge);
        // A merge leaves the profile's path alone, so the merged-in file does not become the next
        // start-up list.
        if (!merge && m_profile != nullptr) {
            m_profile->WriteString(kListProfileValue,
                                   ToU16(PathToQString(history().currentListFile)));
        }
        UpdateTitle();
    } catch (const Settings_file_error& error) {
        ReportLoadError(error);
    } catch (const std::bad_alloc&) {
        ShowMessage(Text(HistoryText::OutOfMemory));
    }
}

void HistoryCommands::UpdateTitle() {
    if (m_panel == nullptr) {
        return;
    }
    QWidget* mainWindow = m_panel;
    // The panel may be nested in other widgets; the title belongs to the outermost one.
    while (mainWindow->parentWidget() != nullptr) {
        mainWindow = mainWindow->parentWidget();
    }
    // The path is a left-to-right island in the right-to-left title.
    QString path = PathToQString(history().currentListFile);
    if (!path.isEmpty()) {
        path = QChar(0x2066) + path + QChar(0x2069);
    }
    mainWindow->setWindowTitle(Q(Text(HistoryText::TitlePrefix)) + QStringLiteral("    ") + path);
}

void HistoryCommands::OpenStartupList() {
    // A path with spaces may arrive as several arguments: "my" and "list.txt" become "my
    // list.txt". Stray quotation marks are dropped.
    QString path = m_arguments.join(QLatin1Char(' '));
    path.remove(QLatin1Char('"'));
    // The command line takes precedence; the profile's path is used only when no argument text
    // remains.
    if (path.isEmpty() && m_profile != nullptr) {
        path = Q(m_profile->ReadString(kListProfileValue, u""));
    }
    if (path.isEmpty()) {
        return;
    }
    try {
        ReadListFile(path, false);
        UpdateTitle();
    } catch (const Settings_file_error& error) {
        ReportLoadError(error);
    } catch (const std::bad_alloc&) {
        ShowMessage(Text(HistoryText::OutOfMemory));
    }
}

// The returned object belongs to the panel, so the caller must not delete it. The panel's buttons
// and list must already exist, as they are connected here.
HistoryCommands* InstallHistory(ConversionPanel& panel, Profile* profile, QStringList arguments) {
    auto* commands = new HistoryCommands(panel, profile);
    commands->SetCommandLine(std::move(arguments));
    const auto button = [&panel](ControlId id) {
        return qobject_cast<QAbstractButton*>(panel.Control(id));
    };
    QObject::connect(button(ctl::AddButton), &QAbstractButton::clicked, commands,
                     &HistoryCommands::AddConversion);
    QObject::connect(button(ctl::RedoButton), &QAbstractButton::clicked, commands,
                     &HistoryCommands::RedoConversion);
    QObject::connect(button(ctl::DeleteButton), &QAbstractButton::clicked, commands,
                     &HistoryCommands::DeleteConversions);
    // The slot takes no index: the row comes from the selection, as with the redo button.
    QObject::connect(panel.historyList(), &QAbstractItemView::doubleClicked, commands,
                     &HistoryCommands::RedoConversion);
    // The panel gives the list its own empty model during set-up; the history's replaces it
    // just before the start-up list is read.
    panel.SetOpenStartupList([&panel, commands] {
        panel.SetHistoryModel(&commands->model());
        commands->OpenStartupList();
    });
    return commands;
}

}  // namespace tazu
