// The upload dialog for a list of images. This build cannot upload: the dialog says so and
// closes. Run modally. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>

namespace pigmora {

class ToFlickrDialog : public QDialog {
    Q_OBJECT

public:
    ToFlickrDialog(QWidget* parent, const QList<int>& imageIds);
    ~ToFlickrDialog() override;

    QList<int> ImageIds() const { return imageIds_; }

private:
    QList<int> imageIds_;
};

}  // namespace pigmora
