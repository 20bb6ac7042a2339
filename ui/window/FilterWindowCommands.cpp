// The filter window's commands that are not about parameters: finishing, the before view,
// the split mode, help, about, preferences, the news button and the upload.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolButton>
#include <QUrl>

#include "app/BaseGraphicsApplication.h"
#include "online/ToFlickrDialog.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/settings/AboutBox.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"

namespace pigmora {

namespace {
QIcon NewsIcon(bool news) {
    const QString state = news ? QStringLiteral("news") : QStringLiteral("nonews");
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/rss_24_%1_inactive.png").arg(state), QSize(),
                 QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/icons/rss_24_%1_active.png").arg(state), QSize(), QIcon::Active,
                 QIcon::Off);
    return icon;
}
}  // namespace

void FilterWindow::CommitFocusedEditor() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return;
    // Taking the focus away is what commits a spin box, a line edit (its editingFinished) and
    // the zoom field alike; the focus is given back for commands that keep the window open.
    focus->clearFocus();
    focus->setFocus(Qt::OtherFocusReason);
}

void FilterWindow::OnOk() {
    CommitFocusedEditor();
    emit rerunFilterComingSoon();
    GeneralFilter* general = General();
    IHostAdapter* host = Host();
    if (general && host)
        host->SetImageParameters(host->GetCurrentImage(), general->parameters);
    m_Cancelled = 0;
    close();
}

void FilterWindow::OnCancel() {
    emit rerunFilterComingSoon();
    reject();
}

void FilterWindow::reject() {
    m_Cancelled = 1;
    close();
}

void FilterWindow::closeEvent(QCloseEvent* event) {
    emit rerunFilterComingSoon();
    if (m_RenderingThumbnails) {
        m_ThumbnailAbort.aborted = true;
        if (m_RedrawTimer.isActive())
            m_RedrawTimer.stop();
        QTimer::singleShot(5, this, &QWidget::close);
        event->ignore();
        return;
    }
    SaveWindowState(m_Cancelled == 0);
    emit mainWindowClosed();
    event->accept();
}

void FilterWindow::originalPressed() {
    if (m_Preview)
        m_Preview->setShowOriginal(true);
}

void FilterWindow::originalReleased() {
    if (m_Preview)
        m_Preview->setShowOriginal(false);
}

void FilterWindow::HandleSplitModeChange() {
    int mode = m_SplitModeCombo ? m_SplitModeCombo->currentIndex() : 0;
    if (mode < 0 || mode > 4)
        mode = 0;
    if (m_Preview) {
        m_Preview->setSplitMode(SPLITMODE(mode));
        m_Preview->update();
    }
    ResetRedraw();
    StartRedrawTimer();
}

void FilterWindow::Help() {
    const QString address = BaseGraphicsApplication::HelpUrl();
    const QUrl url(address);
    // The desktop's opener would start even for a file that is gone and fail out of sight; the
    // warning then names the file itself.
    // A guide that was never built and a desktop without a PDF viewer ask different things of
    // the user, so the warning says which it is.
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : address;
    QString problem;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        problem = tr("Unable to open '%1': the user guide is not there. It is made by building "
                     "everything (scripts/setup.sh) or the target pigmora_user_guide.")
                      .arg(shown);
    else if (!QDesktopServices::openUrl(url))
        problem = url.isLocalFile()
                      ? tr("Unable to open '%1': no program to show PDF files could be started. "
                           "Install a PDF viewer, or open the file yourself.")
                            .arg(shown)
                      : tr("Unable to open '%1': no web browser could be started.").arg(shown);
    if (!problem.isEmpty())
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(), problem,
                             QMessageBox::Ok);
}

void FilterWindow::OnHelpMenuAbout() {
    AboutBox about(this);
    about.exec();
}

void FilterWindow::ConnectToUserTree(PreferencesDialog& dialog) {
    if (m_UserTree)
        connect(&dialog, &PreferencesDialog::newUserSettingsAdded, m_UserTree,
                &SettingsTreeWidget::PopulateList);
}

void FilterWindow::ShowPreferences() {
    PreferencesDialog dialog(this);
    ConnectToUserTree(dialog);
    dialog.exec();
    if (m_Preview)
        m_Preview->SetupForCurrentImage();
    ResetRedraw();
    StartRedrawTimer();
}

void FilterWindow::runUserSettingsImport() {
    PreferencesDialog dialog(nullptr);
    ConnectToUserTree(dialog);
    dialog.doUpdate();
}

void FilterWindow::RSSStateChanged() {
    if (!m_NewsButton)
        return;
    const bool news = m_NewsFeed.HasNewMessages();
    // Checked while there is news, so the button stands out until the user has looked.
    m_NewsButton->setCheckable(news);
    m_NewsButton->setChecked(news);
    m_NewsButton->setIcon(NewsIcon(news));
    // The news page comes from the maker's configuration or, once read, from the feed itself;
    // with neither, a click could only fail, so the button waits and says what is missing.
    const bool page = m_NewsFeed.HasLinkToOpen(BaseGraphicsApplication::BlogUrl());
    m_NewsButton->setEnabled(page);
    m_NewsButton->setToolTip(page ? m_NewsFeed.StatusText()
                                  : tr("No news page is set up in this installation."));
}

void FilterWindow::OnRSSFeedClicked(bool) {
    if (!m_NewsFeed.OpenLink(BaseGraphicsApplication::BlogUrl()))
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             tr("Unable to open web browser to show messages."), QMessageBox::Ok);
    RSSStateChanged();
}

void FilterWindow::OnToFlickrClicked(bool) {
    IHostAdapter* host = Host();
    if (!host)
        return;
    const QList<int> images = host->IsStandalone() && m_ThumbnailStrip
                                  ? m_ThumbnailStrip->GetSelectedImageIDs()
                                  : host->GetImageIDs();
    ToFlickrDialog dialog(QApplication::activeWindow(), images);
    dialog.exec();
}

MainWindowFactory FilterWindowFactory() {
    return [](QWidget* parent, bool) -> std::shared_ptr<MainWindow> {
        return std::make_shared<FilterWindow>(parent);
    };
}

}  // namespace pigmora
