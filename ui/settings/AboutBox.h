// The about box: product name, version and maker. Run modally. GUI thread only.
#pragma once

#include <QDialog>

namespace pigmora {

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;
};

}  // namespace pigmora
