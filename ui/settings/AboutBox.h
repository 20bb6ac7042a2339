// The about box: the product logo, the product version, the Qt version the program was built
// with, the credits, the maker's logo and legal notice. It has no title bar; a left click on
// any of its texts or pictures, or on the box itself, closes it, as does Escape. Run modally.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QLabel>

namespace pigmora {

// A label that reports a left click (press and release) with clicked().
class AboutBoxLabel : public QLabel {
    Q_OBJECT

public:
    AboutBoxLabel();
    explicit AboutBoxLabel(const QString& text);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

    // The version line for a product version: "?.?.?" stands for an unknown one.
    static QString VersionText(const QString& version);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AboutBoxLabel* AddLabel(AboutBoxLabel* label);

    bool pressed = false;
    AboutBoxLabel* companyLogo = nullptr;
};

}  // namespace pigmora
