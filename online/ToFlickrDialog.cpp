/*
 * Takes images through a whole upload to the photo service: sign-in, rendering into a private
 * temporary folder, sending, and sorting into a photoset and a group pool. The number of each
 * request is kept in a member, and requestFinished routes the answer to the step that follows.
 * Sign-in has to reach checkTokenDone before the upload button is enabled. ProcessAndUpload then
 * renders with the dialog as delegate: SaveImage queues files, UploadNext sends them one at a
 * time, and ImageFinished counts the images until the organising phase may begin. StopRun ends a
 * run by clearing the shared queues and numbers.
 */
#include "online/ToFlickrDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"
#include "app/MakerConfiguration.h"
#include "app/Renderer.h"
#include "filter/GeneralFilter.h"
#include "online/FlickrAccount.h"

namespace pigmora {

namespace {

const QString kGroup = QStringLiteral("Flickr");

IHostAdapter* Host() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}

// No filter or no adapter counts as standalone, so where this is false Host() is not null;
// LoadImage relies on that before it uses the host.
bool IsStandaloneHost() {
    IHostAdapter* host = Host();
    return !host || host->IsStandalone();
}

QtfAddresses ServiceAddresses() {
    const MakerConfiguration& maker = MakerConfiguration::Installed();
    return QtfAddresses{QUrl(maker.restUrl), QUrl(maker.uploadUrl), QUrl(maker.authUrl)};
}

bool IsWebAddress(const QString& address) {
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Both values are put in by one arg() call, in a single pass: a %20 in the address is not searched
// again for place markers. Escaping keeps quotes and angle brackets from ending the attribute or
// the tag.
QString Link(const QString& address, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Despite the name this gives the last such element of the document when there are several, and an
// empty string when there is none.
QString FirstText(const QtfResponse& response, const QString& name) {
    return response.elements.value(name).text;
}

}  // namespace

bool ToFlickrDialog::IsSetUp() {
    const MakerConfiguration& maker = MakerConfiguration::Installed();
    return !BaseGraphicsApplication::FlickrApiKey().isEmpty() &&
           !BaseGraphicsApplication::FlickrSharedSecret().isEmpty() &&
           IsWebAddress(maker.restUrl) && IsWebAddress(maker.uploadUrl) &&
           IsWebAddress(maker.authUrl);
}

ToFlickrDialog::ToFlickrDialog(QWidget* parent, const QList<int>& imageIds)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      RenderAndSaveToDiskDelegate(nullptr, QString(), QString()),
      imageIds(imageIds) {
    setWindowTitle(BaseGraphicsApplication::ProductName() + tr(": Upload to Flickr"));
    setModal(true);

    QSettings settings;
    settings.beginGroup(kGroup);
    flickr = new QtFlickr(BaseGraphicsApplication::FlickrApiKey(),
                          BaseGraphicsApplication::FlickrSharedSecret(), ServiceAddresses(), this);
    connect(flickr, &QtFlickr::requestFinished, this, &ToFlickrDialog::requestFinished);

    const bool setUp = IsSetUp();
    if (setUp)
        FlickrAccount::AdoptFromPreferences();
    if (!setUp) {
        // Without the maker's service addresses and key every request would fail obscurely.
        QMessageBox::information(parent, BaseGraphicsApplication::ProductName(),
                                 tr("Uploading to Flickr is not set up in this installation."),
                                 QMessageBox::Ok);
        // Queued rather than called: the constructor has not finished, and a reject() now would
        // come before the dialog is shown and have nothing to close.
        QTimer::singleShot(0, this, &QDialog::reject);
    } else if (!FlickrAccount::Read().token.isEmpty()) {
        QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
    } else {
        const auto answer = QMessageBox::question(
            parent, BaseGraphicsApplication::ProductName(),
            tr("You need to authorize this product on Flickr so it can upload your photos.\nPress "
               "OK to launch the authorization or Cancel to go back."),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (answer == QMessageBox::Ok)
            QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
        else
            QTimer::singleShot(0, this, &QDialog::reject);
    }
    // Runs in every case, even when the dialog is about to be rejected, because the destructor
    // saves the state of the controls without testing their pointers.
    BuildControls();
    connect(flickr, &QtFlickr::uploadProgress, this, &ToFlickrDialog::uploadUpdateSlot);
}

void ToFlickrDialog::BuildControls() {
    QSettings settings;
    settings.beginGroup(kGroup);
    const MakerConfiguration& maker = MakerConfiguration::Installed();
    const QString company = BaseGraphicsApplication::CompanyName();
    const QString product = BaseGraphicsApplication::ProductName();
    groupId = BaseGraphicsApplication::FlickrGroupId();
    // The service splits tags at spaces; the quotes keep a product name of several words one tag.
    autoTagText = Quoted(product);

    gridLayout = new QGridLayout;
    gridLayout->setVerticalSpacing(20);
    const auto label = [this](const QString& text, Qt::Alignment alignment = Qt::AlignRight) {
        auto* l = new QLabel(text, this);
        l->setAlignment(alignment | Qt::AlignVCenter);
        return l;
    };

    userNameLabel = new QLabel(QStringLiteral("Hello      "), this);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    userNameLabel->setTextFormat(Qt::PlainText);
    auto* change = new QPushButton(tr("Change"), this);
    change->setObjectName(QStringLiteral("changeButton"));
    // Buttons in a dialog react to Enter by default when they have the focus; this one discards
    // the stored account, so Enter must not press it.
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, &ToFlickrDialog::ChangeUser);
    auto* welcome = new QHBoxLayout;
    welcome->addWidget(userNameLabel);
    welcome->addWidget(change);
    gridLayout->addWidget(label(tr("Welcome:")), 0, 0);
    gridLayout->addLayout(welcome, 0, 1);

    photosetCombo = new QComboBox(this);
    photosetCombo->setObjectName(QStringLiteral("photosetCombo"));
    photosetCombo->setEditable(true);
    // A typed title must not become a list item: ProcessAndUpload takes a title found in the list
    // for an existing set and reads its id from the item, which a typed entry would lack.
    photosetCombo->setInsertPolicy(QComboBox::NoInsert);
    photosetCombo->setEditText(settings.value(QStringLiteral("Photoset")).toString());
    gridLayout->addWidget(label(tr("Photoset:")), 2, 0);
    gridLayout->addWidget(photosetCombo, 2, 1);

    publicCheck = new QCheckBox(tr("Public"), this);
    publicCheck->setObjectName(QStringLiteral("publicCheck"));
    publicCheck->setChecked(settings.value(QStringLiteral("Public"), true).toBool());
    friendsCheck = new QCheckBox(tr("Friends"), this);
    friendsCheck->setObjectName(QStringLiteral("friendsCheck"));
    friendsCheck->setChecked(settings.value(QStringLiteral("Friends"), false).toBool());
    familyCheck = new QCheckBox(tr("Family"), this);
    familyCheck->setObjectName(QStringLiteral("familyCheck"));
    familyCheck->setChecked(settings.value(QStringLiteral("Family"), false).toBool());
    groupPoolCheck = new QCheckBox(tr("Add to %1 group pool").arg(company), this);
    groupPoolCheck->setObjectName(QStringLiteral("groupPoolCheck"));
    groupPoolCheck->setToolTip(tr("Add your photos to the %1 group pool").arg(company));
    groupPoolCheck->setChecked(settings.value(QStringLiteral("AddToOurGroup"), true).toBool());
    groupPoolCheck->hide();
    joinGroupLabel = new QLabel(
        tr("Share your pictures! ") + Link(maker.groupPageUrl, tr("Join our Group!")), this);
    joinGroupLabel->setObjectName(QStringLiteral("joinGroupLabel"));
    joinGroupLabel->setTextFormat(Qt::RichText);
    joinGroupLabel->hide();
    connect(joinGroupLabel, &QLabel::linkActivated, this, &ToFlickrDialog::launchGroupPage);
    auto* visibility = new QHBoxLayout;
    visibility->addWidget(publicCheck);
    visibility->addSpacing(20);
    visibility->addWidget(friendsCheck);
    visibility->addSpacing(20);
    visibility->addWidget(familyCheck);
    visibility->addStretch();
    auto* permissions = new QVBoxLayout;
    permissions->addLayout(visibility);
    permissions->addWidget(groupPoolCheck);
    permissions->addWidget(joinGroupLabel);
    gridLayout->addWidget(label(tr("Permission:"), Qt::AlignRight | Qt::AlignTop), 3, 0,
                          Qt::AlignRight | Qt::AlignTop);
    gridLayout->addLayout(permissions, 3, 1);

    sizeCombo = new QComboBox(this);
    sizeCombo->setObjectName(QStringLiteral("sizeCombo"));
    // The data is the limit GetMaximumOutputSize returns, with -1 standing for the original size.
    // The settings store the index and not the size, so a changed order of the items would change
    // the meaning of a saved choice.
    sizeCombo->addItem(tr("Original"), -1);
    sizeCombo->addItem(tr("Large (1600 pixels long)"), 1600);
    sizeCombo->addItem(tr("Medium (640 pixels long)"), 640);
    sizeCombo->addItem(tr("Small (320 pixels long)"), 320);
    sizeCombo->setCurrentIndex(settings.value(QStringLiteral("resizeIndex"), 2).toInt());
    sizeCombo->setSizePolicy(QSizePolicy::Maximum, sizeCombo->sizePolicy().verticalPolicy());
    gridLayout->addWidget(label(tr("Size:")), 4, 0);
    gridLayout->addWidget(sizeCombo, 4, 1);

    tagEdit = new QLineEdit(settings.value(QStringLiteral("tags")).toString(), this);
    tagEdit->setObjectName(QStringLiteral("tagEdit"));
    autoTagCheck = new QCheckBox(tr("Auto"), this);
    autoTagCheck->setObjectName(QStringLiteral("autoTagCheck"));
    autoTagCheck->setToolTip(tr("Tag your pictures with ") + autoTagText);
    autoTagCheck->setChecked(settings.value(QStringLiteral("AddOurTag"), true).toBool());
    auto* tags = new QHBoxLayout;
    tags->addWidget(tagEdit);
    tags->addWidget(autoTagCheck);
    gridLayout->addWidget(label(tr("Tag:")), 5, 0);
    gridLayout->addLayout(tags, 5, 1);

    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, &ToFlickrDialog::cancelUpload);
    uploadButton = new QPushButton(tr("Upload"), this);
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setEnabled(false);
    connect(uploadButton, &QPushButton::clicked, this, &ToFlickrDialog::ProcessAndUpload);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(uploadButton);
    gridLayout->addLayout(buttons, 6, 1);

    waitLabel = label(tr("While you\n  wait..."));
    waitLabel->setObjectName(QStringLiteral("waitLabel"));
    waitLabel->hide();
    groupPoolLink =
        new QLabel(Link(maker.groupPoolPageUrl, tr("See what others are doing!")), this);
    groupPoolLink->setObjectName(QStringLiteral("groupPoolLink"));
    groupPoolLink->setTextFormat(Qt::RichText);
    groupPoolLink->setOpenExternalLinks(true);
    groupPoolLink->hide();
    gridLayout->addWidget(waitLabel, 7, 0);
    gridLayout->addWidget(groupPoolLink, 7, 1);

    allDoneLabel = label(tr("All done!"));
    allDoneLabel->setObjectName(QStringLiteral("allDoneLabel"));
    allDoneLabel->hide();
    picturesLink =
        new QLabel(Link(maker.homePageUrl, tr("Click here to see your pictures in Flickr!")), this);
    picturesLink->setObjectName(QStringLiteral("picturesLink"));
    picturesLink->setTextFormat(Qt::RichText);
    picturesLink->hide();
    connect(picturesLink, &QLabel::linkActivated, this, &ToFlickrDialog::linkClicked);
    gridLayout->addWidget(allDoneLabel, 8, 0);
    gridLayout->addWidget(picturesLink, 8, 1);

    progressLabel = new QLabel(tr("Progress:"), this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->hide();
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->hide();
    gridLayout->addWidget(progressLabel, 9, 0, Qt::AlignRight);
    gridLayout->addWidget(progressBar, 9, 1);

    auto* header = new QLabel(this);
    header->setObjectName(QStringLiteral("headerLabel"));
    header->setPixmap(QPixmap(QStringLiteral(":/Flickr-header.png")));
    header->setAlignment(Qt::AlignCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(10);
    outer->addWidget(header, 0, Qt::AlignHCenter);
    outer->addLayout(gridLayout);
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

// Saves the choices however the dialog ended, then shows the errors collected during the run.
// Upload and photoset failures are only gathered in errorText while the run goes on, so one bad
// photo does not stop the others.
ToFlickrDialog::~ToFlickrDialog() {
    {
        QSettings settings;
        settings.beginGroup(kGroup);
        settings.setValue(QStringLiteral("Family"), familyCheck->isChecked());
        settings.setValue(QStringLiteral("Friends"), friendsCheck->isChecked());
        settings.setValue(QStringLiteral("Public"), publicCheck->isChecked());
        settings.setValue(QStringLiteral("AddOurTag"), autoTagCheck->isChecked());
        settings.setValue(QStringLiteral("AddToOurGroup"), groupPoolCheck->isChecked());
        settings.setValue(QStringLiteral("resizeIndex"), sizeCombo->currentIndex());
        settings.setValue(QStringLiteral("Photoset"), photosetCombo->currentText());
        settings.setValue(QStringLiteral("tags"), tagEdit->text());
    }
    if (!errorText.isEmpty()) {
        QMessageBox box(QMessageBox::Information,
                        BaseGraphicsApplication::ProductName() + tr(": Upload Errors"), errorText,
                        QMessageBox::Ok, parentWidget());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    // No answer may reach a dialog that is being taken apart.
    disconnect(flickr, nullptr, this, nullptr);
}

QString ToFlickrDialog::TemporaryFolder() const {
    return runFolder ? runFolder->path() : QString();
}

int ToFlickrDialog::ShowBox(int icon, const QString& text, int buttons) {
    QMessageBox box(QMessageBox::Icon(icon), BaseGraphicsApplication::ProductName(), text,
                    QMessageBox::StandardButtons(buttons), this);
    // The texts carry the service's words, which must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

// The dispatcher: the first member holding the number decides.
void ToFlickrDialog::requestFinished(int requestId, QtfResponse response, QtfError error, void*) {
    // Request numbers start at 1, so the members' 0 (nothing sent) and the -1 of
    // createPhotosetRequestId (the set exists already) match no answer. An answer whose number was
    // overwritten or zeroed falls through and is dropped.
    if (requestId == uploadRequestId) {
        uploadDone(error, response);
    } else if (requestId == createPhotosetRequestId) {
        createPhotosetDone(error, response);
        AfterSetAnswer();
    } else if (requestId == addPhotoRequestId) {
        AfterSetAnswer();
    } else if (requestId == frobRequestId) {
        getFrobDone(error, response);
    } else if (requestId == tokenRequestId) {
        getTokenDone(error, response);
    } else if (requestId == checkTokenRequestId) {
        checkTokenDone(error, response);
    } else if (requestId == photosetListRequestId) {
        getPhotoSetListDone(error, response);
    } else if (requestId == groupListRequestId) {
        getGroupListDone(error, response);
    } else if (requestId == groupAddRequestId) {
        addToGroupDone();
    }
}

// Two ways to one goal. A stored token is checked; without one a frob is fetched, approved in the
// browser and exchanged for a token, after which getTokenDone stores the account and calls this
// again, now with a token to check.
void ToFlickrDialog::Authenticate() {
    const QString token = FlickrAccount::Read().token;
    if (!token.isEmpty()) {
        flickr->setToken(token);
        checkTokenRequestId = flickr->get(QStringLiteral("flickr.auth.checkToken"), {},
                                          {{QStringLiteral("perms"), QString()}});
    } else {
        frobRequestId =
            flickr->get(QStringLiteral("flickr.auth.getFrob"), {}, {{QStringLiteral("frob"), {}}});
    }
}

void ToFlickrDialog::EndSignIn(const QString& lead, const QtfError& error) {
    ShowBox(QMessageBox::Critical,
            lead + tr("Error from Flickr : %1.\n Please try again and contact support if the "
                      "problem persists.\n")
                       .arg(error.message),
            QMessageBox::Ok);
    reject();
}

void ToFlickrDialog::getFrobDone(const QtfError& error, const QtfResponse& response) {
    if (error.code != 0) {
        EndSignIn(tr("There has been an error connecting to the Flickr servers.") +
                      QString(66, QLatin1Char(' ')),
                  error);
        return;
    }
    const QString frob = FirstText(response, QStringLiteral("frob"));
    QDesktopServices::openUrl(flickr->authorizationUrl(frob, QStringLiteral("write")));
    // The box holds back the exchange until the user has finished in the browser: the frob only
    // yields a token once it has been authorised there.
    if (ShowBox(QMessageBox::NoIcon,
                tr("Press Ok button when you have completed authorization through web browser"),
                QMessageBox::Ok) != QMessageBox::Ok)
        return;
    tokenRequestId =
        flickr->get(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), frob}},
                    {{QStringLiteral("token"), QString()},
                     {QStringLiteral("user"), QStringLiteral("username,fullname")}});
}

void ToFlickrDialog::getTokenDone(const QtfError& error, const QtfResponse& response) {
    if (error.code != 0) {
        EndSignIn(tr("There has been an error authenticating to the Flickr servers.") +
                      QString(67, QLatin1Char(' ')),
                  error);
        return;
    }
    const FlickrAccount account{FirstText(response, QStringLiteral("token")),
                                response.elements.value(QStringLiteral("user"))
                                    .attributes.value(QStringLiteral("username"))};
    flickr->setToken(account.token);
    // Must come before the queued Authenticate, which reads the token back from the stored
    // account.
    FlickrAccount::Write(account);
    userNameLabel->setText(account.username);
    QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
}

// The one place that enables uploading after sign-in. A valid token without write permission is
// refused with a message of our own; a failed check shows the service's. Yes forgets the account
// and signs in anew, No closes the dialog.
void ToFlickrDialog::checkTokenDone(const QtfError& error, const QtfResponse& response) {
    QString reason = error.message;
    if (error.code == 0) {
        if (FirstText(response, QStringLiteral("perms")).contains(QLatin1String("write"))) {
            const FlickrAccount account = FlickrAccount::Read();
            flickr->setToken(account.token);
            userNameLabel->setText(account.username);
            uploadButton->setEnabled(true);
            uploadButton->setDefault(true);
            photosetListRequestId = flickr->get(QStringLiteral("flickr.photosets.getList"), {},
                                                {{QStringLiteral("photoset"), QStringLiteral("id")},
                                                 {QStringLiteral("title"), QString()}});
            RequestGroupList();
            return;
        }
        reason = tr("Not authorized to write.");
    }
    const int answer = ShowBox(QMessageBox::Information,
                               tr("Failed to authenticate with Flickr.\n\n Message From Flickr: "
                                  "%1\nDo you want to try again?")
                                   .arg(reason),
                               QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        QTimer::singleShot(0, this, &ToFlickrDialog::ChangeUser);
    else
        QTimer::singleShot(0, this, &QDialog::reject);
}

void ToFlickrDialog::ChangeUser() {
    FlickrAccount::Remove();
    Authenticate();
}

void ToFlickrDialog::RequestGroupList() {
    groupListRequestId = flickr->get(QStringLiteral("flickr.groups.pools.getGroups"), {},
                                     {{QStringLiteral("group"), QStringLiteral("nsid")}});
}

// Rebuilds the list of sets from two separate groups of elements, the photoset ids and the titles,
// paired by position. On an error the combo box stays a plain text field, and a typed title then
// means a new set.
void ToFlickrDialog::getPhotoSetListDone(QtfError& error, QtfResponse& response) {
    if (error.code != 0)
        return;
    QStringList titles, ids;
    for (auto it = response.elements.begin(); it != response.elements.end(); ++it) {
        // Entries of one name come newest first, so prepend restores document order: titles A, B
        // arrive as B, A and end up as A, B, and the ids likewise.
        if (it.key() == QLatin1String("title"))
            titles.prepend(it.value().text);
        else if (it.key() == QLatin1String("photoset"))
            ids.prepend(it.value().attributes.value(QStringLiteral("id")));
    }
    // Unequal counts mean a title could be paired with another set's id, so then nothing is
    // listed.
    if (titles.size() == ids.size()) {
        for (int i = 0; i < titles.size(); ++i)
            photosetCombo->addItem(titles[i], ids[i]);
        photosetCombo->setCurrentIndex(-1);
    }
    QSettings settings;
    settings.beginGroup(kGroup);
    const QString saved = settings.value(QStringLiteral("Photoset")).toString();
    photosetCombo->setCurrentIndex(
        photosetCombo->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // An index of -1 clears the edit text, so the saved title is put back even when it is not in
    // the list.
    photosetCombo->setEditText(saved);
}

// Shows either the pool check box or the join link, by whether groupId is among the user's groups.
// After a click on the join link it asks again 2000 ms after each answer until the membership
// turns up; a failed request ends the polling.
void ToFlickrDialog::getGroupListDone(QtfError& error, QtfResponse& response) {
    if (error.code != 0)
        return;
    bool member = false;
    for (const QtfEntry& group : response.elements.values(QStringLiteral("group"))) {
        if (group.attributes.value(QStringLiteral("nsid")) == groupId) {
            member = true;
            joiningGroup = false;
        }
    }
    groupPoolCheck->setVisible(member);
    joinGroupLabel->setVisible(!member);
    if (joiningGroup)
        QTimer::singleShot(2000, this, &ToFlickrDialog::RequestGroupList);
}

void ToFlickrDialog::launchGroupPage(const QString& link) {
    QDesktopServices::openUrl(QUrl(link));
    joiningGroup = true;
    QTimer::singleShot(2000, this, &ToFlickrDialog::RequestGroupList);
}

void ToFlickrDialog::linkClicked(const QString& link) {
    QDesktopServices::openUrl(QUrl(link));
    accept();
}

void ToFlickrDialog::ProcessAndUpload() {
    errorText.clear();
    renderedCount = uploadedCount = 0;
    runImages = finishedCount = 0;
    organising = false;
    cancelRequested = false;
    addPhotoRequestId = createPhotosetRequestId = uploadRequestId = 0;
    photosetId.clear();
    photosetQueue.clear();
    groupQueue.clear();
    uploadQueue.clear();
    groupPoolLink->show();
    waitLabel->show();
    // Trimmed before the search, so blanks around a typed title do not make a second set. The
    // match is case-sensitive: Holiday and holiday are two sets.
    photosetCombo->setEditText(photosetCombo->currentText().trimmed());
    const int listed = photosetCombo->findText(photosetCombo->currentText(),
                                               Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0) {
        // Any value but 0 tells AddToPhotoset that no set has to be created; with the id from the
        // list it goes straight to adding photos.
        createPhotosetRequestId = -1;
        photosetId = photosetCombo->itemData(listed).toString();
    }
    uploadButton->setEnabled(false);
    cancelButton->setDefault(true);

    runFolder.reset();
    if (!EnsureRunFolder()) {
        ShowBox(QMessageBox::Critical, tr("Unable to create a temporary folder for the upload."),
                QMessageBox::Ok);
        uploadButton->setEnabled(true);
        return;
    }
    Renderer renderer;
    // ImageFinished sets organising when the last image ends, so equal counts without it after
    // this call mean that no image was counted in at all: both are 0.
    renderer.RenderFiles(this, imageIds);
    // Nothing was handed to the loop (or nothing could be rendered): the run is over here.
    if (!cancelRequested && !organising && finishedCount == runImages)
        ShowAllDone();
}

// Creates the folder at most once per run; later calls, such as those from GetOutputPath, find it
// in place. outputFolder is set along with it, so that the two agree.
bool ToFlickrDialog::EnsureRunFolder() {
    if (runFolder)
        return true;
    // A folder of our own (owner-only): names in the shared temporary folder can be taken,
    // linked or read by other users, and a source lying there would be its own output.
    auto folder = std::make_unique<QTemporaryDir>(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
        QStringLiteral("/pigmora-upload-XXXXXX"));
    if (!folder->isValid())
        return false;
    runFolder = std::move(folder);
    outputFolder = runFolder->path();
    return true;
}

bool ToFlickrDialog::IsAborted() {
    return cancelRequested;
}

// Each image is worth 200 units, 100 for rendering and 100 for sending, and fraction (0 to 1) is
// the part done of the step under way. With 3 images the range is 600; after one rendering, half
// an upload gives (1 + 0) * 100 + 50 = 150. While organising the bar counts requests instead, so
// calls are ignored then.
void ToFlickrDialog::SetProgress(double fraction) {
    if (organising)
        return;
    progressBar->setValue(int((renderedCount + uploadedCount) * 100.0 + fraction * 100.0));
}

bool ToFlickrDialog::BeginRendering(const QStringList& paths) {
    progressLabel->show();
    progressBar->show();
    progressBar->reset();
    progressBar->setRange(0, 200 * int(paths.size()));
    progressBar->setFormat(tr("Uploading : %p%"));
    renderedCount = uploadedCount = 0;
    runImages = int(paths.size());
    finishedCount = 0;
    return RenderAndSaveToDiskDelegate::BeginRendering(paths);
}

void ToFlickrDialog::BeginImage(int index, const QString& path, const ParameterMap& parameters) {
    RenderAndSaveToDiskDelegate::BeginImage(index, path, parameters);
    autoTagText = Quoted(BaseGraphicsApplication::ProductName());
}

// Standalone, the image comes from the base class; inside a host its pixels are read from the host
// into a buffer of the image's own size and depth. A null result counts the image as finished
// here, since no upload will do so later.
std::shared_ptr<KVImageBuffer> ToFlickrDialog::LoadImage(QString& errors, PixelFormat& format,
                                                         Rect& imageRect, Rect& documentRect,
                                                         Rect& filterRect) {
    std::shared_ptr<KVImageBuffer> image;
    IHostAdapter* host = Host();
    if (IsStandaloneHost()) {
        image = RenderAndSaveToDiskDelegate::LoadImage(errors, format, imageRect, documentRect,
                                                       filterRect);
    } else {
        format = host->GetPixelFormat(nullptr);
        imageRect = host->GetImageRect();
        documentRect = host->GetDocumentRect();
        filterRect = host->GetFilterRect();
        try {
            image = std::make_shared<KVImageBuffer>(imageRect, host->GetBytesPerChannel(),
                                                    format.totalChannels);
            if (!host->ReadInputPixels(*image).IsSuccess()) {
                errors += tr("Unable to read '%1' from the host.\n").arg(currentPath);
                image.reset();
            }
        } catch (const std::bad_alloc&) {
            errors += tr("Unable to load '%1': Ran out of memory.\n").arg(currentPath);
            image.reset();
        }
    }
    if (!image) {
        // This image will never be rendered nor uploaded: it leaves the bar's reckoning.
        progressBar->setMaximum(progressBar->maximum() - 200);
        ImageFinished(false);
    }
    return image;
}

int ToFlickrDialog::GetMaximumOutputSize() {
    return sizeCombo->currentData(Qt::UserRole).toInt();
}

// The base class adds the path of a written file to savedPaths, so an unchanged count after the
// call means that there is nothing to send. Otherwise the file is queued with the tags and
// visibility the controls show at this moment, and the image counts as finished only in
// uploadDone.
void ToFlickrDialog::SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result,
                               QString& errors) {
    const qsizetype savedBefore = savedPaths.size();
    RenderAndSaveToDiskDelegate::SaveImage(image, result, errors);
    if (cancelRequested)
        return;
    if (savedPaths.size() == savedBefore) {
        // Failed, cancelled or not written: nothing of this image goes to the service.
        progressBar->setMaximum(progressBar->maximum() - 200);
        SetProgress(0);
        ImageFinished(false);
        return;
    }
    UploadRecord record;
    record.file = savedPaths.last();
    QString tags = tagEdit->text();
    if (autoTagCheck->isChecked())
        tags += QLatin1Char(' ') + autoTagText;
    record.arguments.insert(QStringLiteral("tags"), tags);
    record.arguments.insert(QStringLiteral("is_public"),
                            publicCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    record.arguments.insert(QStringLiteral("is_family"),
                            familyCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    record.arguments.insert(QStringLiteral("is_friend"),
                            friendsCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    uploadQueue.append(record);
    UploadNext();
    ++renderedCount;
    SetProgress(0);
}

void ToFlickrDialog::ShowErrors(const QString& errors) {
    RenderAndSaveToDiskDelegate::ShowErrors(errors);
}

// Builds a free path in the run's folder; an empty string means there is no folder. The name is
// split at its first dot, so a.b.jpg gives a and b.jpg, and a standalone .png, with nothing before
// the dot, becomes image.png. Inside a host, or without a suffix, the name ends in jpg.
QString ToFlickrDialog::GetOutputPath(const QString& sourcePath) {
    const QFileInfo source(sourcePath);
    if (!EnsureRunFolder())
        return QString();
    const QString folder = runFolder->path();
    QString base = source.baseName();
    if (base.isEmpty())
        base = QStringLiteral("image");
    const QString suffix = IsStandaloneHost() && !source.completeSuffix().isEmpty()
                               ? source.completeSuffix()
                               : QStringLiteral("jpg");
    QString path = folder + "/" + base + "." + suffix;
    // Sources from different folders may share a name: while beach.jpg is still waiting, the next
    // one becomes beach2.jpg, then beach3.jpg.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + "/" + base + QString::number(n) + "." + suffix;
    return path;
}

// Keeps one upload in flight at a time, with uploadRequestId as the lock: not 0 while one runs.
// Both SaveImage and uploadDone call this, so a queued file is sent by whichever comes when the
// line is free.
void ToFlickrDialog::UploadNext() {
    if (cancelRequested || uploadQueue.isEmpty() || uploadRequestId != 0)
        return;
    const UploadRecord record = uploadQueue.takeFirst();
    currentUploadFile = record.file;
    uploadRequestId = flickr->upload(record, {{QStringLiteral("photoid"), QString()}});
}

void ToFlickrDialog::uploadUpdateSlot(int percent) {
    if (uploadRequestId == 0)
        return;
    SetProgress(percent / 100.0);
}

// Closes one upload, good or bad. Photos that got an id are only queued for the set and the group
// here; the requests for them wait until ImageFinished has counted the whole run.
void ToFlickrDialog::uploadDone(const QtfError& error, const QtfResponse& response) {
    if (error.code != 0) {
        errorText += tr("Failed to upload photo %1. %2\n")
                         .arg(QFileInfo(currentUploadFile).fileName(), error.message);
    } else {
        const QString photoId = FirstText(response, QStringLiteral("photoid"));
        if (!photoId.isEmpty()) {
            // isVisibleTo asks whether the box was hidden inside the dialog, not whether the
            // dialog itself is on screen, so the hidden box of a non-member is ignored even though
            // it may be checked.
            if (groupPoolCheck->isVisibleTo(this) && groupPoolCheck->isChecked())
                groupQueue.append(photoId);
            AddToPhotoset(photoId);
        }
    }
    // Failures count as well, since the image keeps its 200 units of the bar.
    ++uploadedCount;
    SetProgress(0);
    // Only what this run wrote into its own folder is ever deleted.
    if (runFolder &&
        QFileInfo(currentUploadFile).absolutePath() == QDir(runFolder->path()).absolutePath())
        QFile::remove(currentUploadFile);
    // Frees the line before UploadNext, which sends nothing while this number is not 0.
    uploadRequestId = 0;
    currentUploadFile.clear();
    UploadNext();
    ImageFinished(true);
}

// Unless the run is cancelled, each image must come through here once: from LoadImage or SaveImage
// when it fails, from uploadDone when its upload was answered. The argument is not used, so both
// kinds count alike; a missing call would leave the run waiting and a second one would end it
// early.
void ToFlickrDialog::ImageFinished(bool) {
    ++finishedCount;
    if (cancelRequested || organising || finishedCount < runImages)
        return;
    organising = true;
    if (photosetQueue.isEmpty() && groupQueue.isEmpty()) {
        ShowAllDone();
        return;
    }
    progressBar->setFormat(tr("Organizing %p%"));
    // One unit per request still to send: 3 photos for the set and the same 3 for the group give 0
    // to 6. Creating the set takes its first photo along and so counts as one of them.
    progressBar->setRange(0, int(photosetQueue.size() + groupQueue.size()));
    progressBar->setValue(0);
    // Sets off two chains that run side by side, each with one request in flight and the next one
    // sent from the answer to the last.
    AddToPhotoset(QString());
    AddToOurGroup();
}

// Does two jobs: with an id it only queues the photo, with an empty string it sends the next
// request. For a new title and photos p1, p2, p3 it creates the set with p1 as its primary photo,
// then adds p2 and p3; for a listed set all three are added.
void ToFlickrDialog::AddToPhotoset(const QString& photoId) {
    const QString title = photosetCombo->currentText();
    if (title.isEmpty() || cancelRequested)
        return;
    if (!photoId.isEmpty()) {
        photosetQueue.append(photoId);
        return;
    }
    if (photosetQueue.isEmpty())
        return;
    if (createPhotosetRequestId == 0) {
        photosetId.clear();
        createPhotosetRequestId =
            flickr->post(QStringLiteral("flickr.photosets.create"),
                         {{QStringLiteral("title"), title},
                          {QStringLiteral("primary_photo_id"), photosetQueue.takeFirst()}},
                         {{QStringLiteral("photoset"), QStringLiteral("id")}});
    } else if (!photosetId.isEmpty() && addPhotoRequestId == 0) {
        addPhotoRequestId = flickr->post(QStringLiteral("flickr.photosets.addPhoto"),
                                         {{QStringLiteral("photoset_id"), photosetId},
                                          {QStringLiteral("photo_id"), photosetQueue.takeFirst()}},
                                         {});
    }
}

// Without a set there is nothing to add photos to, so an error or a reply without an id empties
// the queue, and AfterSetAnswer, called next, finds the set's part done. createPhotosetRequestId
// keeps its number, which marks the set as already asked for.
void ToFlickrDialog::createPhotosetDone(const QtfError& error, const QtfResponse& response) {
    if (error.code != 0) {
        errorText +=
            tr("Error creating %1 Photoset. %2\n").arg(photosetCombo->currentText(), error.message);
        photosetQueue.clear();
        return;
    }
    const QString id =
        response.elements.value(QStringLiteral("photoset")).attributes.value(QStringLiteral("id"));
    if (id.isEmpty())
        photosetQueue.clear();
    else
        photosetId = id;
}

void ToFlickrDialog::AfterSetAnswer() {
    progressBar->setValue(progressBar->value() + 1);
    if (!photosetQueue.isEmpty()) {
        // Zero tells AddToPhotoset that no add is in flight; without it the next photo would not
        // be sent.
        addPhotoRequestId = 0;
        AddToPhotoset(QString());
    } else if (groupQueue.isEmpty()) {
        ShowAllDone();
    }
}

void ToFlickrDialog::AddToOurGroup() {
    if (groupQueue.isEmpty() || cancelRequested)
        return;
    groupAddRequestId = flickr->post(QStringLiteral("flickr.groups.pools.add"),
                                     {{QStringLiteral("photo_id"), groupQueue.takeFirst()},
                                      {QStringLiteral("group_id"), groupId}},
                                     {});
}

void ToFlickrDialog::addToGroupDone() {
    progressBar->setValue(progressBar->value() + 1);
    if (photosetQueue.isEmpty() && groupQueue.isEmpty())
        ShowAllDone();
    AddToOurGroup();
}

void ToFlickrDialog::ShowAllDone() {
    disconnect(cancelButton, &QPushButton::clicked, this, &ToFlickrDialog::cancelUpload);
    // Taken off first, so that a second call in the same run, one from the set's last answer and
    // one from the group's, does not connect the button twice.
    disconnect(cancelButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::accept);
    progressBar->setFormat(tr("Done"));
    cancelButton->setText(tr("Close"));
    picturesLink->show();
    allDoneLabel->show();
    activateWindow();
    raise();
}

// Sets cancelRequested, which IsAborted reports and which the sending methods test before they go
// on, then empties the queues so that no later answer finds more work.
void ToFlickrDialog::StopRun() {
    progressLabel->hide();
    progressBar->hide();
    cancelRequested = true;
    photosetId.clear();
    photosetQueue.clear();
    groupQueue.clear();
    // A photo the user cancelled must not reach the service, public by default.
    uploadQueue.clear();
    if (uploadRequestId != 0)
        flickr->abort(uploadRequestId);
    // Set and group requests already sent are not aborted; with their members at 0 the answers
    // match nothing.
    addPhotoRequestId = createPhotosetRequestId = uploadRequestId = groupAddRequestId = 0;
    renderedCount = uploadedCount = 0;
    reject();
}

void ToFlickrDialog::cancelUpload() {
    StopRun();
}

// reject() in StopRun has already closed the dialog, so the event is refused and the default
// handling of a close is left out.
void ToFlickrDialog::closeEvent(QCloseEvent* event) {
    StopRun();
    event->ignore();
}

}  // namespace pigmora
