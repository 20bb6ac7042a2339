// A stand-in for the product's filter window until that window exists: it shows the current
// image of the host adapter, scaled to fit, with OK and Cancel, so that the stand-alone flow
// runs end to end. It keeps the filter window's contract with the application: dialogResult
// is 1 from construction on and 0 after OK; mainWindowClosed() is emitted from the close
// handling before the window is hidden; PrepareForDisplay() is called once before it is shown.
//
// On OK it stores the global parameters as the last used setting and gives them to every open
// image that has none of its own, as the filter window does. GUI thread only.
#pragma once

#include <QLabel>
#include <QMainWindow>

namespace pigmora {

class TemporaryMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit TemporaryMainWindow(QWidget* parent = nullptr);

    void PrepareForDisplay();
    // The shown image, for tests.
    const QLabel* ImageLabel() const { return imageLabel_; }

    int dialogResult = 1;

public slots:
    void onOK();
    void onCancel();

signals:
    void mainWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowCurrentImage();

    QLabel* imageLabel_ = nullptr;
};

// The application's main window type; the filter window takes its place.
using MainWindow = TemporaryMainWindow;

}  // namespace pigmora
