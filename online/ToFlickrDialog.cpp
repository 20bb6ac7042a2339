#include "online/ToFlickrDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

namespace {

QString Tr(const char* text, int n = -1) {
    return QCoreApplication::translate("ToFlickrDialog", text, nullptr, n);
}

}  // namespace

ToFlickrDialog::ToFlickrDialog(QWidget* parent, const QList<int>& imageIds)
    : QDialog(parent), imageIds_(imageIds) {
    setWindowTitle(BaseGraphicsApplication::ProductName());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(Tr("Uploading is not yet available.") + "\n" +
                                Tr("%n image(s) would be uploaded.", int(imageIds.size())),
                            this);
    text->setObjectName(QStringLiteral("uploadMessage"));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

ToFlickrDialog::~ToFlickrDialog() = default;

}  // namespace pigmora
