// The upload dialog in its states, for looking at them: run under a real display (Xvfb) with
// the folder for the pictures as its argument. Against the tests' fake service on 127.0.0.1
// it writes upload-signed-in.png (a member of the group, the photoset list in the field),
// upload-join-group.png (not a member: the invitation to join), upload-running.png (an upload
// held by the service: the progress and the pool link) and upload-done.png (the finished run),
// then quits. Exit code: the number of pictures that could not be taken.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <memory>

#include "FakeFlickrService.h"
#include "OnlineTestSupport.h"
#include "app/BaseGraphicsApplication.h"
#include "app/StandaloneHostAdapter.h"
#include "filter/GeneralFilter.h"
#include "online/FlickrAccount.h"
#include "online/ToFlickrDialog.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "tests/render/TestMedium.h"
#include "tests/support/TemporaryUserFolders.h"

using namespace pigmora;

namespace {

int failures = 0;

bool Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "upload gallery: %s\n", what);
        ++failures;
    }
    return condition;
}

void Save(QWidget& window, const QString& path) {
    QTest::qWait(300);  // the last paint of the display, not a condition of the program
    const QPixmap shot = window.grab();
    if (Expect(!shot.isNull() && shot.save(path), "a picture could not be written"))
        std::printf("%s\n", qPrintable(path));
}

// Shown, signed in with the stored account, both lists answered.
std::unique_ptr<ToFlickrDialog> SignedIn(const QList<int>& ids) {
    auto dialog = std::make_unique<ToFlickrDialog>(nullptr, ids);
    QSignalSpy answers(dialog->findChild<QtFlickr*>(), &QtFlickr::requestFinished);
    dialog->move(40, 40);
    dialog->show();
    Expect(QTest::qWaitFor([&] { return answers.size() == 3; }, 20000), "no sign-in");
    return dialog;
}

}  // namespace

int main(int argc, char** argv) {
    const auto home = test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    RegisterMedia();
    BaseGraphicsApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    test::FakeFlickrService service;
    service.methods["flickr.photosets.getList"] = [](const test::ServiceCall&) {
        return test::FakeFlickrService::Ok(
            "<photosets><photoset id=\"1\"><title>Harbour at dawn</title></photoset>"
            "<photoset id=\"2\"><title>Sketchbook</title></photoset></photosets>");
    };
    test::MakerFile maker(service.MakerValues());
    test::UrlCatcher browser;
    test::TestMediumRegistration medium;
    QSettings().setValue("Flickr/Photoset", "Harbour at dawn");
    QSettings().setValue("Flickr/tags", "coffee morning");
    FlickrAccount::Write({"tok-1", "ann.example"});

    InstallPigmoraFilterMaker();
    StandaloneHostAdapter adapter;
    IGeneralFilter* general = CreateGeneralFilter(&adapter, 0);
    adapter.AddFiles({QStringLiteral(PIGMORA_SAMPLE_PHOTO)});
    ParameterMap parameters = GeneralFilter::Instance()->parameters;
    parameters.insert("FiMO"_key, test::kTestMediumCode);
    for (int id : adapter.GetImageIDs())
        adapter.SetImageParameters(id, parameters);
    const QList<int> ids = adapter.GetImageIDs();

    {
        auto dialog = SignedIn(ids);
        Save(*dialog, out + "/upload-signed-in.png");
    }
    const auto member = service.methods["flickr.groups.pools.getGroups"];
    service.methods["flickr.groups.pools.getGroups"] = [](const test::ServiceCall&) {
        return test::FakeFlickrService::Ok("<groups></groups>");
    };
    {
        auto dialog = SignedIn(ids);
        Save(*dialog, out + "/upload-join-group.png");
    }
    service.methods["flickr.groups.pools.getGroups"] = member;
    const auto upload = service.methods["upload"];
    service.methods["upload"] = [upload](const test::ServiceCall& call) {
        test::HttpResponse r = upload(call);
        r.hold = true;
        return r;
    };
    {
        auto dialog = SignedIn(ids);
        auto* bar = dialog->findChild<QProgressBar*>("progressBar");
        QTest::mouseClick(dialog->findChild<QPushButton*>("uploadButton"), Qt::LeftButton);
        if (Expect(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 20000),
                   "no upload arrived"))
            dialog->uploadUpdateSlot(40);
        Save(*dialog, out + "/upload-running.png");
        service.server.ReleaseHeld();
        Expect(QTest::qWaitFor([&] { return bar->format() == "Done"; }, 20000), "never done");
        Save(*dialog, out + "/upload-done.png");
    }
    DeleteGeneralFilter(general);
    return failures;
}
