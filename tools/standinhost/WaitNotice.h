// The stand-in host's own window and the wait notice it shows over it while a shown filter
// run waits for the application's window: the notice's title and text, no buttons; Return or
// Enter give its OK command, which ends the wait; Escape and the close box do not. Meanwhile
// the plug-in's tick runs every 10 ms and ends the wait when it says so. GUI thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include "plugin/HostInterface.h"

class QLabel;

namespace pigmora::standin {

class WaitNotice : public QDialog {
    Q_OBJECT

public:
    WaitNotice(QWidget* owner, const HostWaitNotice& notice);

    // Shows the notice and waits; the OK command, or 0 when the tick ended the wait.
    // enterAfterMs >= 0 presses Return in the notice after that many milliseconds.
    int Run(void* refCon, HostTickProc tick, int enterAfterMs = -1);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    int okCommand;
    QLabel* text = nullptr;
};

// The host program's main window: the document's name and what the host does.
class HostWindow : public QWidget {
    Q_OBJECT

public:
    explicit HostWindow(const QString& documentName);
};

}  // namespace pigmora::standin
