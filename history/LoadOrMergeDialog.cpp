/*
 * Asks whether a list file should replace the current list or be merged into it, and keeps the
 * answer in `m_choice`. The constructor creates, arranges and connects the widgets; the two
 * accepting buttons store their choice and then close the dialog, while cancelling goes through
 * reject().
 */
#include "LoadOrMergeDialog.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "HistoryTexts.h"

namespace tazu {

namespace {

QString Q(std::u16string_view text) {
    // Reads the char16_t text as QChar, which is also one UTF-16 unit. QString copies it, so the
    // view need not outlive the call.
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(QWidget* parent, std::u16string_view text, const char* name) {
    auto* button = new QPushButton(Q(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);  // the dialog has no default button
    button->setDefault(false);
    return button;
}

}  // namespace

LoadOrMergeDialog::LoadOrMergeDialog(QWidget* parent) : QDialog(parent) {
    namespace texts = load_or_merge_texts;
    setObjectName(QStringLiteral("loadOrMergeDialog"));
    setWindowTitle(Q(texts::kCaption));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* explanation = new QLabel(Q(texts::kExplanation), this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);

    m_cancel = MakeButton(this, texts::kCancel, "cancelButton");
    m_merge = MakeButton(this, texts::kMerge, "mergeButton");
    m_loadNew = MakeButton(this, texts::kLoadNew, "loadNewButton");

    // Right to left: the load button at the right, cancel at the left.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_loadNew);
    buttons->addWidget(m_merge);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(buttons);

    setTabOrder(m_cancel, m_merge);
    setTabOrder(m_merge, m_loadNew);

    // About seventy characters wide, so the explanation keeps to its own three lines.
    const QFontMetrics metrics(font());
    // Takes the wider of the layout's own hint and 72 average characters; the inner max keeps the
    // width positive for a font that reports no average.
    resize(std::max(sizeHint().width(), 72 * std::max(1, metrics.averageCharWidth())),
           sizeHint().height());

    connect(m_loadNew, &QPushButton::clicked, this, [this] {
        // Set before accept(), since that ends an exec() and the caller then reads the choice.
        m_choice = LoadNew;
        accept();
    });
    connect(m_merge, &QPushButton::clicked, this, [this] {
        m_choice = Merge;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &LoadOrMergeDialog::reject);
}

void LoadOrMergeDialog::reject() {
    // `m_choice` starts as LoadNew, so without this a dismissed dialog would read as a request to
    // load.
    m_choice = Cancel;
    QDialog::reject();
}

}  // namespace tazu
