/*
 * Builds the whole About box in the constructor: the widgets are created first and then placed in
 * a two-column grid. The settings are read only during construction, for the maker's link, while
 * the services are used later, whenever the link is activated. The OK button accepts the dialog.
 */
#include "AboutDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "QtText.h"
#include "ShellIcons.h"
#include "ShellServices.h"
#include "ShellStrings.h"
#include "VersionInfo.h"

namespace tazu {

QString AboutTitle(const QString& version) {
    return Q(kAboutTitlePrefix) + version;
}

AboutDialog::AboutDialog(const ShellSettings& settings, ShellServices& services, QWidget* parent)
    : QDialog(parent) {
    setObjectName("aboutDialog");
    setWindowTitle(Q(kAboutCaption));
    setLayoutDirection(Qt::RightToLeft);
    // Replaces the whole set of flags, so Qt::Dialog has to be named again to keep this a separate
    // window despite its parent.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(AboutTitle(Q(GetVersionInfoString(u"FileVersion"))), this);
    title->setObjectName("title");
    // Keeps the version text from being read as markup.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* notice1 = new QLabel(Q(kAboutNotice1), this);
    notice1->setObjectName("notice1");
    auto* notice2 = new QLabel(Q(kAboutNotice2), this);
    notice2->setObjectName("notice2");

    auto* link = new QLabel(MakerLinkHtml(Q(u"،  "), settings.makerWebAddress), this);
    link->setObjectName("link");
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The lambda holds `services` by reference, so that object must outlive the dialog.
    connect(link, &QLabel::linkActivated, this,
            [this, &services](const QString& address) { OnLinkClick(services, this, address); });

    auto* paragraph = new QLabel(Q(kAboutParagraph), this);
    paragraph->setObjectName("paragraph");
    paragraph->setTextFormat(Qt::PlainText);
    paragraph->setWordWrap(true);
    paragraph->setFrameStyle(QFrame::Box | QFrame::Plain);
    paragraph->setMargin(8);
    // AlignLeading follows the layout direction, so here the text starts at the right.
    paragraph->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    auto* ok = new QPushButton(Q(kOk), this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans the four rows of title, notices and link; the paragraph below takes both
    // columns.
    grid->addWidget(icon, 0, 0, 4, 1);
    grid->addWidget(title, 0, 1);
    grid->addWidget(notice1, 1, 1);
    grid->addWidget(notice2, 2, 1);
    grid->addWidget(link, 3, 1);
    grid->addWidget(paragraph, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The dialog always takes its layout's size hint and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The height of a word-wrapped label depends on its width, so a fixed width gives the layout a
    // definite size to compute.
    paragraph->setFixedWidth(500);
}

}  // namespace tazu
