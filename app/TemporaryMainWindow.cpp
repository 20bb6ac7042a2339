/*
 * Shows a scaled preview of the host's current image and turns OK or Cancel into dialogResult.
 * PrepareForDisplay builds the widgets and then calls ShowCurrentImage, which needs the label to
 * exist. Both buttons set their result and call close(), so every way out passes through
 * closeEvent.
 */
#include "app/TemporaryMainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"
#include "app/LastUsedSetting.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"

namespace pigmora {

namespace {

// Texts are translated in the context the translations use for this class.
QString Tr(const char* text) {
    return QCoreApplication::translate("TemporaryMainWindow", text);
}
constexpr int kPreviewSide = 480;

// Null if there is no filter instance or it has no host; callers check for that.
IHostAdapter* Host() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}
}  // namespace

TemporaryMainWindow::TemporaryMainWindow(QWidget* parent)
    : QMainWindow(parent, BaseGraphicsApplication::Instance()
                              ? BaseGraphicsApplication::Instance()->MainWindowFlags()
                              : BaseGraphicsApplication::DefaultMainWindowFlags()) {
    setWindowIcon(BaseGraphicsApplication::WindowIcon());
}

void TemporaryMainWindow::PrepareForDisplay() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    imageLabel_ = new QLabel(central);
    imageLabel_->setAlignment(Qt::AlignCenter);
    imageLabel_->setMinimumSize(kPreviewSide / 2, kPreviewSide / 2);
    layout->addWidget(imageLabel_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(Tr("OK"), central);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(Tr("Cancel"), central);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(ok, &QPushButton::clicked, this, &TemporaryMainWindow::onOK);
    connect(cancel, &QPushButton::clicked, this, &TemporaryMainWindow::onCancel);
    setWindowTitle(BaseGraphicsApplication::TranslatedProductName(0));
    ShowCurrentImage();
}

void TemporaryMainWindow::ShowCurrentImage() {
    IHostAdapter* host = Host();
    if (!host || host->GetImageCount() == 0)
        return;
    // An empty path means that the current image's record has been removed. In that case, or
    // before a first image, the files are tried in ID order until one loads.
    if (host->GetCurrentImage() < 0 || host->GetImagePath(host->GetCurrentImage()).isEmpty()) {
        // Files that cannot be read drop out of the list as they are tried.
        for (int id : host->GetImageIDs()) {
            if (host->SetCurrentImage(id, true))
                break;
        }
    }
    const Rect rect = host->GetImageRect();
    if (rect.IsEmpty())
        return;
    // The longer side is limited to 480 and small images are not enlarged: 1920 x 1080 gives a
    // factor of 0.25 and 480 x 270. The lower bound of 1 keeps very narrow images from ending up
    // with a side of 0.
    const double s = std::min(1.0, double(kPreviewSide) / std::max(rect.Width(), rect.Height()));
    const int w = std::max(1, int(rect.Width() * s));
    const int h = std::max(1, int(rect.Height() * s));
    auto buffer = std::make_shared<KVImageBuffer>(Rect(0, 0, w, h), 1, 3);
    if (host->ReadScaledInputPixels(*buffer, IntPoint(w, h)) != KVResult::Success)
        return;
    host->ColorCorrectForDisplay(*buffer);
    // QImage only wraps the buffer's memory here, so the copy below gives the picture pixels of
    // its own before the buffer is freed.
    QImage shown(buffer->data, w, h, buffer->rowBytes, QImage::Format_RGB888);
    imageLabel_->setPixmap(QPixmap::fromImage(shown.copy()));
}

void TemporaryMainWindow::onOK() {
    if (GeneralFilter* general = GeneralFilter::Instance()) {
        StoreLastUsedSetting(general->parameters);
        if (IHostAdapter* host = general->hostAdapter) {
            for (int id : host->GetImageIDs()) {
                // Settings an image already has are kept.
                if (host->GetImageParameters(id).isEmpty())
                    host->SetImageParameters(id, general->parameters);
            }
        }
    }
    // Set before close(), because closeEvent emits mainWindowClosed at once and a listener may
    // read the result there.
    dialogResult = 0;
    close();
}

void TemporaryMainWindow::onCancel() {
    dialogResult = 1;
    close();
}

// Closing by the title bar also ends here, with dialogResult still 1, so it counts as Cancel.
void TemporaryMainWindow::closeEvent(QCloseEvent* event) {
    emit mainWindowClosed();
    event->accept();
}

}  // namespace pigmora
