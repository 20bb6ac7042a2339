#include "ui/settings/AboutBox.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("AboutBox", text);
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    const QString product = BaseGraphicsApplication::ProductName();
    setWindowTitle(Tr("About %1").arg(product));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(BaseGraphicsApplication::ProductNameAndVersion(), this);
    title->setObjectName(QStringLiteral("aboutProduct"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    layout->addWidget(title);
    auto* version = new QLabel(Tr("Version %1").arg(QStringLiteral(PIGMORA_VERSION)), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    layout->addWidget(version);
    auto* maker = new QLabel(Tr("Made by %1").arg(BaseGraphicsApplication::CompanyName()), this);
    maker->setObjectName(QStringLiteral("aboutMaker"));
    layout->addWidget(maker);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

AboutBox::~AboutBox() = default;

}  // namespace pigmora
