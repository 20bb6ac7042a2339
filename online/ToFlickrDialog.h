// The modal upload dialog: it signs the user in to the photo-sharing service, lets them choose
// a photoset, visibility, size and tags, then renders the images it was given with the current
// settings (acting as the render-files loop's delegate) and uploads each result while the next
// one renders, one upload in flight at a time in rendering order. Once every image has an
// outcome (not loaded, not rendered, or its upload answered) the uploaded photos go into the
// photoset (created with the first photo when its name is new) and into the maker's group
// pool, one request per chain in flight; then "Done" and Close.
//
// Each run renders into a private temporary folder (owner-only, unique names) that goes with
// the dialog; only files inside it are ever deleted. Cancel empties the upload queue, drops the
// upload in flight and starts nothing more. The service's texts are shown as plain text; the
// key, the secret and the token are never shown or logged. Options are kept in the preferences
// group "Flickr", the account in FlickrAccount's owner-only file. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

#include "app/RenderAndSaveToDiskDelegate.h"
#include "online/QtFlickr.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QLineEdit;
class QTemporaryDir;

namespace pigmora {

class ToFlickrDialog : public QDialog, public RenderAndSaveToDiskDelegate {
    Q_OBJECT

public:
    // Without the maker's service (its key, secret and addresses) the dialog only says that
    // the upload is not set up and ends, sending nothing.
    ToFlickrDialog(QWidget* parent, const QList<int>& imageIds);
    ~ToFlickrDialog() override;

    // Whether the maker's configuration names the service and its key.
    static bool IsSetUp();

    QList<int> ImageIds() const { return imageIds; }
    // The folder of this run's files; empty before the first run.
    QString TemporaryFolder() const;

    // The render delegate's side, called by the render-files loop.
    bool IsAborted() override;
    void SetProgress(double fraction) override;
    bool BeginRendering(const QStringList& paths) override;
    void BeginImage(int index, const QString& path, const ParameterMap& parameters) override;
    std::shared_ptr<KVImageBuffer> LoadImage(QString& errors, PixelFormat& format, Rect& imageRect,
                                             Rect& documentRect, Rect& filterRect) override;
    int GetMaximumOutputSize() override;
    bool EnlargesToMaximumOutputSize() override { return true; }
    void SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result, QString& errors) override;
    void ShowErrors(const QString& errors) override;
    QString GetOutputPath(const QString& sourcePath) override;

    void UploadNext();

public slots:
    void requestFinished(int requestId, pigmora::QtfResponse response, pigmora::QtfError error,
                         void* userData);
    void addToGroupDone();
    void getGroupListDone(pigmora::QtfError& error, pigmora::QtfResponse& response);
    void getPhotoSetListDone(pigmora::QtfError& error, pigmora::QtfResponse& response);
    void RequestGroupList();
    void Authenticate();
    void ChangeUser();
    void ProcessAndUpload();
    void cancelUpload();
    void uploadUpdateSlot(int percent);
    void launchGroupPage(const QString& link);
    void AddToOurGroup();
    void linkClicked(const QString& link);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void checkTokenDone(const QtfError& error, const QtfResponse& response);
    void getFrobDone(const QtfError& error, const QtfResponse& response);
    void getTokenDone(const QtfError& error, const QtfResponse& response);
    // A failed frob or token request: the box, then the dialog ends.
    void EndSignIn(const QString& lead, const QtfError& error);
    void uploadDone(const QtfError& error, const QtfResponse& response);
    void createPhotosetDone(const QtfError& error, const QtfResponse& response);
    void AfterSetAnswer();
    void AddToPhotoset(const QString& photoId);
    // One more image of the run has its outcome; organising follows the last one.
    void ImageFinished(bool uploaded);
    void ShowAllDone();
    void StopRun();
    // The run's private folder, made on first use; false when it cannot be made.
    bool EnsureRunFolder();
    int ShowBox(int icon, const QString& text, int buttons);

    QtFlickr* flickr = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* userNameLabel = nullptr;
    QComboBox* photosetCombo = nullptr;
    QLineEdit* tagEdit = nullptr;
    QCheckBox* autoTagCheck = nullptr;
    QCheckBox* publicCheck = nullptr;
    QCheckBox* friendsCheck = nullptr;
    QCheckBox* familyCheck = nullptr;
    QCheckBox* groupPoolCheck = nullptr;
    QLabel* joinGroupLabel = nullptr;
    QLabel* groupPoolLink = nullptr;
    QLabel* picturesLink = nullptr;
    QLabel* waitLabel = nullptr;
    QLabel* allDoneLabel = nullptr;
    QPushButton* uploadButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QComboBox* sizeCombo = nullptr;

    QList<int> imageIds;
    int renderedCount = 0;
    int uploadedCount = 0;
    int runImages = 0;      // images handed to this run's loop
    int finishedCount = 0;  // images of the run with an outcome
    bool organising = false;
    QList<UploadRecord> uploadQueue;
    QString currentUploadFile;
    bool cancelRequested = false;
    QString errorText;
    QString groupId;
    QString autoTagText;
    std::unique_ptr<QTemporaryDir> runFolder;

    int uploadRequestId = 0;
    int checkTokenRequestId = 0;
    int frobRequestId = -2;
    int tokenRequestId = -2;
    int photosetListRequestId = 0;
    int groupListRequestId = 0;
    bool joiningGroup = false;

    QString photosetId;
    int createPhotosetRequestId = 0;
    int addPhotoRequestId = 0;
    int groupAddRequestId = 0;
    QList<QString> photosetQueue;
    QList<QString> groupQueue;
};

}  // namespace pigmora
