/*
 * Builds a fixed-size dialog from clickable labels and closes it on a left click. The constructor
 * stacks logo, version lines and credits, with a bottom row for the company logo and notice. Each
 * label passes through AddLabel(), which ties its clicked() signal to accept(); the dialog's own
 * mouse handlers do the same for the bare area between labels. Both kinds of handler need a press
 * before the release counts.
 */
#include "ui/settings/AboutBox.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

AboutBoxLabel::AboutBoxLabel() = default;

AboutBoxLabel::AboutBoxLabel(const QString& text) : QLabel(text) {}

// The base handler is not called, so the event stays accepted and does not travel on to the
// dialog: a click on a label is handled once.
void AboutBoxLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void AboutBoxLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed) {
        // Reset before the signal, since clicked() closes the dialog.
        pressed = false;
        emit clicked();
    }
}

// Version 2.1 reads "Product Version: 2.1 x64 Release", with everything after the colon in bold.
QString AboutBox::VersionText(const QString& version) {
    return tr("Product Version: <b>") + (version.isEmpty() ? QStringLiteral("?.?.?") : version) +
           tr(" x64") + tr(" Release") + QStringLiteral("</b>");
}

// Only makes the connection; the caller still has to put the label into a layout.
AboutBoxLabel* AboutBox::AddLabel(AboutBoxLabel* label) {
    connect(label, &AboutBoxLabel::clicked, this, &QDialog::accept);
    return label;
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint) {
    setStyleSheet(QStringLiteral("QLabel { padding: 0 0 0 0; }"));
    setObjectName(QStringLiteral("AboutBox"));

    auto* productLogo = AddLabel(new AboutBoxLabel);
    productLogo->setAlignment(Qt::AlignHCenter);
    productLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    productLogo->setPixmap(QPixmap(QStringLiteral(":/product_logo.png")));
    auto* layout = new QVBoxLayout;
    layout->setSpacing(2);
    layout->addWidget(productLogo, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto* version = AddLabel(new AboutBoxLabel(VersionText(QStringLiteral(PIGMORA_VERSION))));
    version->setObjectName(QStringLiteral("aboutVersion"));
    layout->addWidget(version);
    auto* qt = AddLabel(new AboutBoxLabel(tr("Qt Version: <b>%1</b>").arg(QT_VERSION_STR)));
    qt->setObjectName(QStringLiteral("aboutQtVersion"));
    layout->addWidget(qt);

    // A credits file found through the "AppData" search path takes precedence over the one built
    // into the program. If neither opens, the label stays empty.
    QFile file(QStringLiteral("AppData:AboutBox/Credits.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        file.setFileName(QStringLiteral(":/credits.txt"));
        file.open(QIODevice::ReadOnly | QIODevice::Text);
    }
    // Latin-1 turns each byte into one character, so the credits file has to be in that encoding.
    auto* credits = AddLabel(
        new AboutBoxLabel(file.isOpen() ? QString::fromLatin1(file.readAll()) : QString()));
    credits->setObjectName(QStringLiteral("aboutCredits"));
    credits->setAlignment(Qt::AlignHCenter);
    layout->addWidget(credits);

    companyLogo = AddLabel(new AboutBoxLabel);
    companyLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    companyLogo->setPixmap(QPixmap(QStringLiteral(":/company_logo.png")));
    auto* notice = AddLabel(new AboutBoxLabel(BaseGraphicsApplication::CopyrightText()));
    notice->setObjectName(QStringLiteral("aboutNotice"));
    notice->setWordWrap(true);
    notice->setMargin(20);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    bottom->addWidget(companyLogo);
    bottom->addWidget(notice, 0, Qt::AlignBottom);

    // Ties the dialog to its layout's preferred size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setSizeGripEnabled(false);
    layout->addLayout(bottom);
    // The labels were created without a parent; installing the layout makes them children of the
    // dialog, which then deletes them.
    setLayout(layout);
}

AboutBox::~AboutBox() = default;

void AboutBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void AboutBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed) {
        pressed = false;
        accept();
    }
}

}  // namespace pigmora
