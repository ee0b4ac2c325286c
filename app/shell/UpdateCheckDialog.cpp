/*
 * Builds the update dialog and takes one check at a time from the button to its result. StartCheck
 * locks the buttons and hands the server settings to the fetcher; its Finished signal brings the
 * answer to OnFetched, which either shows a failure or decodes the version file, fills the fields
 * and compares versions. Cancelling replaces the fetcher with a new one, so m_fetcher is usable
 * from the end of the constructor on. Whether a check runs is asked of the fetcher rather than
 * kept in a flag here.
 */
#include "UpdateCheckDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "QtText.h"
#include "ShellServices.h"
#include "ShellStrings.h"
#include "UpdateCheck.h"
#include "VersionFetcher.h"
#include "VersionInfo.h"

namespace tazu {
namespace {

QLabel* Field(QWidget* parent, const char* name) {
    auto* label = new QLabel(Q(kEmptyField), parent);
    label->setObjectName(name);
    // Some of these texts come from the server, so they are shown as they are and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Versions and dates start with digits; they still belong at the leading (right) edge.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return label;
}

std::u16string ToU16(const QString& s) {
    return s.toStdU16String();
}

}  // namespace

UpdateCheckDialog::UpdateCheckDialog(const ShellSettings& settings, ShellServices& services,
                                     QWidget* parent)
    : QDialog(parent), m_settings(settings), m_services(services), m_fetcher(nullptr) {
    setObjectName("updateCheckDialog");
    setWindowTitle(Q(kUpdateCaption));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    m_status = Field(this, "status");
    m_ownVersion = Field(this, "ownVersion");
    m_newestVersion = Field(this, "newestVersion");
    m_date = Field(this, "versionDate");

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName("notes");
    m_notes->setReadOnly(true);
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notes->setFixedHeight(80);
    QTextOption notesOption = m_notes->document()->defaultTextOption();
    notesOption.setTextDirection(Qt::RightToLeft);
    // AlignAbsolute keeps right meaning right; without it a right-to-left text would mirror
    // AlignRight to the left.
    notesOption.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_notes->document()->setDefaultTextOption(notesOption);

    m_link = new QLabel(this);
    m_link->setObjectName("link");
    m_link->setTextFormat(Qt::RichText);
    m_link->setText(MakerLinkHtml(QStringLiteral("  "), settings.makerWebAddress));
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link, &QLabel::linkActivated, this,
            [this](const QString& address) { OnLinkClick(m_services, this, address); });

    m_checkButton = new QPushButton(Q(kUpdateCheckButton), this);
    m_checkButton->setObjectName("checkButton");
    m_checkButton->setDefault(true);
    m_exitButton = new QPushButton(Q(kUpdateExitButton), this);
    m_exitButton->setObjectName("exitButton");
    // Active only while a check runs: a silent server is no reason to wait.
    m_cancelButton = new QPushButton(Q(kUpdateCancelButton), this);
    m_cancelButton->setObjectName("cancelButton");
    m_cancelButton->setEnabled(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (IsChecking()) {
            CancelCheck();
            // Set after CancelCheck, which puts the empty text in the status line.
            m_status->setText(Q(kCheckCancelled));
        }
    });
    connect(m_checkButton, &QPushButton::clicked, this, &UpdateCheckDialog::StartCheck);
    // Goes past reject and its cancelling, which is enough because this button is disabled while a
    // check runs.
    connect(m_exitButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    MakeFetcher();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Q(kUpdateProgressLabel), this), 0, 0);
    grid->addWidget(m_status, 0, 1, 1, 3);
    grid->addWidget(new QLabel(Q(kUpdateCurrentLabel), this), 1, 0);
    grid->addWidget(m_ownVersion, 1, 1);
    grid->addWidget(new QLabel(Q(kUpdateNewestLabel), this), 2, 0);
    grid->addWidget(m_newestVersion, 2, 1);
    grid->addWidget(new QLabel(Q(kUpdateDateLabel), this), 2, 2);
    grid->addWidget(m_date, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addSpacing(20);
    buttons->addWidget(m_checkButton);
    buttons->addWidget(m_cancelButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(Q(kUpdateNotesLabel), this));
    layout->addWidget(m_notes);
    layout->addWidget(m_link);
    layout->addLayout(buttons);
    setMinimumWidth(620);

    // OnFetched reads this label back as the program's own version when it compares.
    m_ownVersion->setText(Q(GetVersionInfoString(u"FileVersion")));
}

void UpdateCheckDialog::MakeFetcher() {
    m_fetcher = new VersionFetcher(this);
    connect(m_fetcher, &VersionFetcher::Finished, this, &UpdateCheckDialog::OnFetched);
}

void UpdateCheckDialog::CancelCheck() {
    if (!IsChecking()) {
        return;
    }
    // Deleting the fetcher aborts its request without an answer.
    delete m_fetcher;
    // IsChecking and StartCheck use m_fetcher without a null test, so a new one must follow at
    // once.
    MakeFetcher();
    m_status->setText(Q(kEmptyField));
    SetButtonsEnabled(true);
}

void UpdateCheckDialog::reject() {
    // Does nothing when idle, so the last result stays in the status line. A cancelled check emits
    // no CheckFinished.
    CancelCheck();
    QDialog::reject();
}

bool UpdateCheckDialog::IsChecking() const {
    return m_fetcher->isRunning();
}

void UpdateCheckDialog::SetButtonsEnabled(bool enabled) {
    m_checkButton->setEnabled(enabled);
    m_exitButton->setEnabled(enabled);
    m_cancelButton->setEnabled(!enabled);
    // The button that had the focus may just have been disabled; Cancel is the one of the three
    // still active, so the keyboard goes there.
    if (!enabled) {
        m_cancelButton->setFocus();
    }
}

void UpdateCheckDialog::StartCheck() {
    if (IsChecking()) {
        return;
    }
    // Picks up server settings changed since the dialog opened; the link keeps the address it was
    // built with.
    if (m_settingsSource) {
        m_settings = m_settingsSource();
    }
    SetButtonsEnabled(false);
    m_status->setText(Q(kConnecting));
    m_fetcher->Fetch(m_settings.updateHost, m_settings.updatePort,
                     QString::fromLatin1(kVersionFilePath), m_settings.connectTimeoutMs);
}

void UpdateCheckDialog::OnFetched(const FetchResult& result) {
    // The status line says how the check ended, whichever way it did.
    QString failure;
    // The order matters: a transfer error outranks the status, and a missing body counts only at
    // status 200. A 404 gives the text for that status, and a 200 whose body the fetcher dropped
    // as too long gives kReplyNotUnderstood.
    if (!result.errorText.isEmpty()) {
        failure = result.errorText.left(1023);
    } else if (result.status == 0) {
        failure = Q(TransferFailureText(TransferFailure::Other));
    } else if (result.status != 200) {
        failure = Q(StatusFailureText(result.status));
    } else if (!result.body) {
        failure = Q(kReplyNotUnderstood);
    }
    if (!failure.isEmpty()) {
        m_status->setText(failure);
        // The buttons are freed before the message is shown, and CheckFinished follows once
        // ShowMessage returns. The version fields, the notes and m_response still hold what the
        // last successful check left there.
        SetButtonsEnabled(true);
        m_services.ShowMessage(this, Q(kUpdateFailed));
        emit CheckFinished();
        return;
    }
    const QByteArray& body = *result.body;
    m_response = Q(DecodeVersionFile(std::string_view(body.constData(), body.size())));
    const std::vector<std::u16string> lines = SplitResponseLines(ToU16(m_response));
    const UpdateFields fields = FieldsFromLines(lines);
    // A field absent from the file keeps what its label already shows.
    if (fields.newestVersion) {
        m_newestVersion->setText(Q(*fields.newestVersion));
    }
    if (fields.date) {
        m_date->setText(Q(*fields.date));
        // Each note ends in CR LF; the edit breaks lines at LF alone.
        m_notes->setPlainText(Q(*fields.notes).remove(QLatin1Char('\r')));
    }
    // The first line is what gets compared with the program's own version; no lines at all give an
    // empty text.
    const std::u16string newest = lines.empty() ? std::u16string() : lines[0];
    const bool newer = IsUpdateAvailable(newest, ToU16(m_ownVersion->text()));
    m_status->setText(Q(newer ? kUpdateAvailable : kNoNewUpdates));
    SetButtonsEnabled(true);
    emit CheckFinished();
}

}  // namespace tazu
