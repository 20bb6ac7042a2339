// The application's side of its main window: what HostSession needs to run a window without
// knowing the user interface that fills it. The filter window derives from it; the program's
// main installs a factory for it (BaseGraphicsApplication::SetMainWindowFactory), so app never
// includes ui. Without a factory the application makes this plain window, which shows nothing
// but keeps the contract.
//
// The contract: dialogResult() is 1 (cancelled) from construction on and 0 after OnOk() (the
// plain window's OK gives every image without parameters the current ones);
// PrepareForDisplay() is called once before the window is shown; mainWindowClosed() is
// emitted from the close handling before the window is hidden, and the application then waits
// for the window to disappear before it reads the result. GUI thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

namespace pigmora {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // With the application's main window flags (a title bar without a minimise button).
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    virtual void PrepareForDisplay();
    // 1 cancelled, 0 accepted; read after the window has closed.
    int dialogResult() const { return m_Cancelled; }

public slots:
    virtual void OnOk();
    virtual void OnCancel();

signals:
    void mainWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

    int m_Cancelled = 1;
};

// Makes the main window: genericWindow asks for the plain filter window instead of the product
// dialog.
using MainWindowFactory =
    std::function<std::shared_ptr<MainWindow>(QWidget* parent, bool genericWindow)>;

}  // namespace pigmora
