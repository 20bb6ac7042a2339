/*
 * Turns the end of the window into a result: OK and Cancel record it and close, and the close
 * handling announces it with a signal.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"

namespace pigmora {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, BaseGraphicsApplication::Instance()
                              ? BaseGraphicsApplication::Instance()->MainWindowFlags()
                              : BaseGraphicsApplication::DefaultMainWindowFlags()) {}

MainWindow::~MainWindow() = default;

void MainWindow::PrepareForDisplay() {}

void MainWindow::OnOk() {
    // Nothing here chose parameters per image: every image renders with the current ones.
    if (GeneralFilter* general = GeneralFilter::Instance()) {
        if (IHostAdapter* host = general->hostAdapter) {
            for (int id : host->GetImageIDs()) {
                // An empty map means nobody chose parameters for this image; a map that is already
                // filled is kept.
                if (host->GetImageParameters(id).isEmpty())
                    host->SetImageParameters(id, general->parameters);
            }
        }
    }
    // Set before close(), which runs closeEvent and so emits mainWindowClosed: a listener already
    // finds the final result.
    m_Cancelled = 0;
    close();
}

void MainWindow::OnCancel() {
    m_Cancelled = 1;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit mainWindowClosed();
    event->accept();
}

}  // namespace pigmora
