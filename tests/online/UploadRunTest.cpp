// The upload run: rendering into the private folder, one upload in flight in rendering order,
// the progress bar, the photoset and group chains, the end of a run whose images fail, and
// cancel.
#include <sys/stat.h>

#include <QDirIterator>
#include <QFileInfo>

#include "UploadTestSupport.h"
#include "tests/support/FakeHostAdapter.h"

namespace pigmora {
namespace {

using test::FakeFlickrService;
using test::HttpResponse;
using test::ServiceCall;

class UploadRunTest : public test::UploadTest {
protected:
    // Wraps the present upload handler, so the photo still gets its normal answer but the server
    // keeps it back until ReleaseHeld. The old handler is copied first; looking it up inside the
    // new one would make it call itself without end. An upload that arrives after a release is
    // held again.
    void HoldUploads() {
        const auto upload = service.methods["upload"];
        service.methods["upload"] = [upload](const ServiceCall& call) {
            HttpResponse r = upload(call);
            r.hold = true;
            return r;
        };
    }
    // What the render loop would hand the dialog for one image, with the loop's own steps.
    static void RenderOne(ToFlickrDialog& dialog, int index, const QString& path,
                          KVResult result = KVResult::Success) {
        // The loop's order for one image is BeginImage, LoadImage, SaveImage, and a successful
        // save is what queues the upload. A failed ASSERT here leaves just this helper, so the
        // calling test goes on.
        QString errors;
        PixelFormat format;
        Rect a, b, c;
        dialog.BeginImage(index, path, ParameterMap());
        auto image = dialog.LoadImage(errors, format, a, b, c);
        ASSERT_NE(image, nullptr) << errors.toStdString();
        dialog.SaveImage(image, result, errors);
    }
};

TEST_F(UploadRunTest, OneImageGoesIntoANewSetAndTheGroup) {
    Images({"a.jpg"});
    auto dialog = SignedIn(adapter_.GetImageIDs());
    // The blanks around the name test the trimming, which must reach the field itself as well as
    // the title that is sent.
    Find<QComboBox>(*dialog, "photosetCombo")->setEditText("  Summer trip ");
    Find<QLineEdit>(*dialog, "tagEdit")->clear();
    QList<int> organisingMaximum;
    auto* bar = Find<QProgressBar>(*dialog, "progressBar");
    // The maximum is noted while the bar shows the organising phase, since its text changes once
    // the run is done.
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        if (bar->format() == "Organizing %p%")
            organisingMaximum.append(bar->maximum());
    });
    ASSERT_TRUE(Run(*dialog));
    EXPECT_EQ(Find<QComboBox>(*dialog, "photosetCombo")->currentText(), "Summer trip");
    // The first three calls belong to the sign-in and are skipped. A new set is created with its
    // first photo as the primary one, so a single photo needs no addPhoto call.
    EXPECT_EQ(service.Methods().mid(3),
              (QStringList{"upload", "flickr.photosets.create", "flickr.groups.pools.add"}));
    const auto create = service.Calls("flickr.photosets.create");
    ASSERT_EQ(create.size(), 1);
    EXPECT_EQ(create[0].arguments.value("title"), "Summer trip");
    EXPECT_EQ(create[0].arguments.value("primary_photo_id"), "1001");
    EXPECT_EQ(Ids("flickr.groups.pools.add"), QStringList{"1001"});
    EXPECT_EQ(service.Calls("flickr.groups.pools.add")[0].arguments.value("group_id"),
              test::kTestGroup);
    const auto upload = service.Calls("upload")[0].arguments;
    // The tag field is empty, so what remains is the separating blank and the automatic tag that
    // is appended to it.
    EXPECT_EQ(upload.value("tags"), " \"Pigmora\"") << "one blank and the quoted product name";
    EXPECT_EQ(upload.value("is_public"), "1");
    EXPECT_EQ(upload.value("is_friend"), "0");
    EXPECT_EQ(upload.value("is_family"), "0");
    ASSERT_FALSE(organisingMaximum.isEmpty());
    // One photo takes two steps here, one for the set and one for the group.
    EXPECT_EQ(organisingMaximum.last(), 2);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(Find<QPushButton>(*dialog, "cancelButton")->text(), "Close");
    EXPECT_TRUE(Find<QLabel>(*dialog, "picturesLink")->isVisible());
    EXPECT_TRUE(Find<QLabel>(*dialog, "allDoneLabel")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(*dialog, "uploadButton")->isEnabled());
    // The same button cancels during a run and closes after it, so the dialog's result here is
    // Accepted and not Rejected.
    QTest::mouseClick(Find<QPushButton>(*dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(UploadRunTest, ThreeImagesOrganiseInTwoChainsOneRequestEachInFlight) {
    Images({"a.jpg", "b.jpg", "c.jpg"});
    // Slow answers, each chain's requests counted while unanswered.
    QMap<QString, int> inFlight, mostInFlight;
    for (const char* method :
         {"flickr.photosets.create", "flickr.photosets.addPhoto", "flickr.groups.pools.add"}) {
        // Creating a set and adding to it share one key, because they form one chain: the photos
        // after the first need the id that the creation returns.
        const QString chain = QString(method).contains("photosets") ? "set" : "group";
        const auto original = service.methods[method];
        service.methods[method] = [=, &inFlight, &mostInFlight](const ServiceCall& call) {
            // The number includes the request that has just arrived. A lone request gives 1; a
            // second one arriving within the 30 ms of the first would raise the maximum to 2.
            mostInFlight[chain] = qMax(mostInFlight[chain], ++inFlight[chain]);
            // Fires before the server's own timer for the answer, which is made after this one.
            QTimer::singleShot(30, [&inFlight, chain] { --inFlight[chain]; });
            HttpResponse r = original(call);
            r.delayMs = 30;
            return r;
        };
    }
    auto dialog = SignedIn(adapter_.GetImageIDs());
    Find<QComboBox>(*dialog, "photosetCombo")->setEditText("New");
    Find<QLineEdit>(*dialog, "tagEdit")->setText("sea");
    Find<QCheckBox>(*dialog, "autoTagCheck")->setChecked(false);
    Find<QCheckBox>(*dialog, "familyCheck")->setChecked(true);
    int organisingMaximum = 0;
    auto* bar = Find<QProgressBar>(*dialog, "progressBar");
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        if (bar->format() == "Organizing %p%")
            organisingMaximum = bar->maximum();
    });
    ASSERT_TRUE(Run(*dialog));
    // The run may count as done while organising requests are still on their way, so the group
    // chain is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ids("flickr.groups.pools.add").size() == 3; }, 10000));
    // Three photos with two steps each, one in the set chain and one in the group chain, make 6.
    EXPECT_EQ(organisingMaximum, 6);
    // The first photo creates the set and the other two are added to it, under the id 777 from the
    // creation's answer. The group takes the three photos one by one, in upload order.
    EXPECT_EQ(Ids("flickr.photosets.create", "primary_photo_id"), QStringList{"1001"});
    EXPECT_EQ(Ids("flickr.photosets.addPhoto"), (QStringList{"1002", "1003"}));
    EXPECT_EQ(Ids("flickr.photosets.addPhoto", "photoset_id"), (QStringList{"777", "777"}));
    EXPECT_EQ(Ids("flickr.groups.pools.add"), (QStringList{"1001", "1002", "1003"}));
    for (const ServiceCall& c : service.Calls("upload")) {
        EXPECT_EQ(c.arguments.value("tags"), "sea");
        EXPECT_EQ(c.arguments.value("is_family"), "1");
    }
    EXPECT_EQ(mostInFlight.value("set"), 1);
    EXPECT_EQ(mostInFlight.value("group"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 6; }, 10000)) << bar->value();
}

TEST_F(UploadRunTest, TheSetFieldDecidesBetweenCreatingAddingAndNothing) {
    service.methods["flickr.photosets.getList"] = [](const ServiceCall&) {
        return FakeFlickrService::Ok(
            "<photosets><photoset id=\"55\"><title>Trips</title></photoset></photosets>");
    };
    struct Case {
        const char* field;
        int creates;
        int adds;  // of two photos
    };
    // Blanks around the name are trimmed, so " Trips " finds the existing set and both photos are
    // added to it. Other case or a blank inside makes a new set: the first photo creates it and
    // the second is added. An empty field leads to no set request.
    const Case cases[] = {{" Trips ", 0, 2}, {"trips", 1, 1}, {"Tr ips", 1, 1}, {"", 0, 0}};
    Images({"a.jpg", "b.jpg"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The service keeps its record over the whole loop, so each round compares against the
        // counts from before it.
        const qsizetype creates = service.Calls("flickr.photosets.create").size();
        const qsizetype adds = service.Calls("flickr.photosets.addPhoto").size();
        const qsizetype groups = service.Calls("flickr.groups.pools.add").size();
        auto dialog = SignedIn(adapter_.GetImageIDs());
        Find<QComboBox>(*dialog, "photosetCombo")->setEditText(c.field);
        ASSERT_TRUE(Run(*dialog));
        // "Done" may come while the last requests are on their way.
        (void)QTest::qWaitFor(
            [&] {
                return service.Calls("flickr.photosets.create").size() - creates == c.creates &&
                       service.Calls("flickr.photosets.addPhoto").size() - adds == c.adds &&
                       service.Calls("flickr.groups.pools.add").size() - groups == 2;
            },
            10000);
        // The result of the wait is dropped on purpose: these checks repeat its conditions one by
        // one and show which count is wrong.
        EXPECT_EQ(service.Calls("flickr.photosets.create").size() - creates, c.creates);
        EXPECT_EQ(service.Calls("flickr.photosets.addPhoto").size() - adds, c.adds);
        EXPECT_EQ(service.Calls("flickr.groups.pools.add").size() - groups, 2);
        // Two adds occur just in the case with the existing set, so its id 55 is expected here.
        if (c.adds == 2) {
            EXPECT_EQ(
                service.Calls("flickr.photosets.addPhoto").last().arguments.value("photoset_id"),
                "55");
        }
    }
}

TEST_F(UploadRunTest, NoGroupRequestsWhenTheGroupIsHiddenOrUnchecked) {
    Images({"a.jpg"});
    for (const bool member : {false, true}) {
        SCOPED_TRACE(member);
        const QString groups = member ? "<group nsid=\"" + test::kTestGroup + "\"/>" : "";
        service.methods["flickr.groups.pools.getGroups"] = [groups](const ServiceCall&) {
            return FakeFlickrService::Ok("<groups>" + groups + "</groups>");
        };
        auto dialog = SignedIn(adapter_.GetImageIDs());
        // In the first round the user is no member and the hidden box is checked; in the second
        // the box is visible but unchecked. Either one must be enough to prevent group requests.
        Find<QCheckBox>(*dialog, "groupPoolCheck")->setChecked(!member);
        ASSERT_TRUE(Run(*dialog));
        QTest::qWait(50);
    }
    // One upload in each round proves that the runs did send their photo, so the missing group
    // requests mean something.
    EXPECT_EQ(service.Calls("upload").size(), 2);
    EXPECT_TRUE(service.Calls("flickr.groups.pools.add").isEmpty());
    EXPECT_TRUE(service.Calls("flickr.photosets.create").isEmpty());
}

TEST_F(UploadRunTest, AFailedSetCreationStillEndsDoneAndIsReportedAsPlainText) {
    service.methods["flickr.photosets.create"] = [](const ServiceCall&) {
        return FakeFlickrService::Fail(3, "<i>Set</i> not created");
    };
    Images({"a.jpg", "b.jpg"});
    {
        auto dialog = SignedIn(adapter_.GetImageIDs());
        // With the group chain off, the failed set creation is the one possible source of errors,
        // and exactly one message can be expected.
        Find<QCheckBox>(*dialog, "groupPoolCheck")->setChecked(false);
        Find<QComboBox>(*dialog, "photosetCombo")->setEditText("Doomed");
        ASSERT_TRUE(Run(*dialog));
        // The run is done although the bar is not full, since the steps for the set did not
        // succeed.
        EXPECT_LT(Find<QProgressBar>(*dialog, "progressBar")->value(),
                  Find<QProgressBar>(*dialog, "progressBar")->maximum());
        // Without a created set there is no id to add the second photo to, so its request must not
        // be sent.
        EXPECT_TRUE(service.Calls("flickr.photosets.addPhoto").isEmpty());
        // Emptied just before the block ends, so what follows comes from the dialog's destructor.
        answerer.texts.clear();
        answerer.plain.clear();
    }
    ASSERT_EQ(answerer.texts.size(), 1) << "the errors, once, when the dialog goes";
    EXPECT_EQ(answerer.texts[0], "Error creating Doomed Photoset. <i>Set</i> not created\n");
    EXPECT_TRUE(answerer.plain[0]);
}

TEST_F(UploadRunTest, TheBarWeighsRenderAndUploadAtAHundredEach) {
    const QList<int> ids = Images({"a.jpg", "b.jpg", "c.jpg"});
    HoldUploads();
    auto dialog = SignedIn(ids);
    auto* bar = Find<QProgressBar>(*dialog, "progressBar");
    QStringList paths;
    for (int id : ids)
        paths.append(adapter_.GetImagePath(id));
    ASSERT_TRUE(dialog->BeginRendering(paths));
    // Three images at 100 for rendering and 100 for uploading make 600.
    EXPECT_EQ(bar->maximum(), 600);
    EXPECT_EQ(bar->format(), "Uploading : %p%");
    RenderOne(*dialog, 0, paths[0]);
    // Progress is a fraction of the image being rendered: 100 for the finished one plus 0.5 times
    // 100 gives 150.
    dialog->SetProgress(0.5);
    EXPECT_EQ(bar->value(), 150) << "one render and half of the next";
    RenderOne(*dialog, 1, paths[1]);
    // Two renders are finished and no upload has been answered yet, so the held upload adds
    // nothing.
    EXPECT_EQ(bar->value(), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
    EXPECT_EQ(service.Calls("upload").size(), 1) << "the second waits in the queue";
    service.server.ReleaseHeld();
    // The first upload's answer adds its 100 to the 200 of the two renders, and then lets the
    // queued second upload start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 300; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
    // The percentage of the upload in flight is handed in directly, because a held request gives
    // no steady progress: 300 plus 50 is 350.
    dialog->uploadUpdateSlot(50);
    EXPECT_EQ(bar->value(), 350);
    const auto uploads = service.Calls("upload");
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(Ids("upload", "tags").size(), 2);
}

TEST_F(UploadRunTest, TheUploadEnlargesASmallImageToTheChosenSize) {
    Images({"small.jpg"}, 200, 100);
    auto dialog = SignedIn(adapter_.GetImageIDs());
    // The entry stands for 320 pixels on the longer side. The image of 200 by 100 is enlarged by
    // 1.6 to 320 by 160.
    Find<QComboBox>(*dialog, "sizeCombo")->setCurrentIndex(3);
    ASSERT_TRUE(Run(*dialog));
    const auto uploads = service.Calls("upload");
    ASSERT_EQ(uploads.size(), 1);
    QTemporaryDir check;
    const QString path = check.path() + "/sent.jpg";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes the service received are written to a file, because the image reader takes a path.
    // The file is closed before reading so that nothing is left in its buffer.
    f.write(uploads[0].fileContent);
    f.close();
    ImageIO io;
    io.Read(path);
    EXPECT_EQ(io.image->rect, Rect(0, 0, 320, 160));
}

TEST_F(UploadRunTest, ARunRendersIntoAPrivateFolderThatGoesWithTheDialog) {
    // The shared temporary folder holds the source and a planted link named like its output.
    QTemporaryDir shared;
    // Set before the dialog exists, so that its private folder is made inside this directory, next
    // to the source.
    test::ScopedEnvironment tmp("TMPDIR", shared.path());
    Images({"photo.jpg"}, 40, 30, shared.path());
    const QString source = shared.path() + "/photo.jpg";
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray sourceBytes = original.readAll();
    original.close();
    const QString victim = dir_.path() + "/victim.txt";
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep me");
    }
    QString folder;
    {
        auto dialog = SignedIn(adapter_.GetImageIDs());
        // The rendered file is deleted once its upload has been answered; holding the answer keeps
        // it there long enough to be looked at.
        HoldUploads();
        QTest::mouseClick(Find<QPushButton>(*dialog, "uploadButton"), Qt::LeftButton);
        folder = dialog->TemporaryFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(shared.path() + "/"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // 0700 lets the owner alone list or enter the folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
        const QStringList written = QDir(folder).entryList(QDir::Files);
        // The output keeps the source's name, so it is the separate folder that prevents the
        // source from being overwritten.
        EXPECT_EQ(written, QStringList{"photo.jpg"});
        // A planted file beside the output is never deleted by the upload answer.
        QFile::link(victim, shared.path() + "/pigmora-planted.jpg");
        service.server.ReleaseHeld();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Find<QProgressBar>(*dialog, "progressBar")->format() == "Done"; }, 10000));
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the uploaded file went";
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    QFile after(source);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compared with the bytes read before the run, so that any rewriting of the source would show.
    EXPECT_EQ(after.readAll(), sourceBytes) << "the source is not its own output";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "keep me");
}

TEST_F(UploadRunTest, OutputNamesNeverReplaceAFileAndFollowTheHost) {
    Images({"a.jpg"});
    auto dialog = SignedIn(adapter_.GetImageIDs());
    const QString first = dialog->GetOutputPath("/photos/one/pic.tif");
    const QString folder = dialog->TemporaryFolder();
    EXPECT_EQ(first, folder + "/pic.tif");
    // GetOutputPath returns a name without creating the file, so the test creates an empty one to
    // make the name count as taken.
    QFile(first).open(QIODevice::WriteOnly);
    // The two sources lie in different folders but share a file name, and both outputs go into one
    // folder, hence the number.
    EXPECT_EQ(dialog->GetOutputPath("/photos/two/pic.tif"), folder + "/pic2.tif");

    // Plug-in mode writes JPEG files, numbered from 2 when the name is taken.
    struct PluginHost : test::FakeHostAdapter {
        bool IsStandalone() override { return false; }
    } plugin;
    IHostAdapter* before = GeneralFilter::Instance()->hostAdapter;
    // The global adapter now points to a local object. It must be set back before this function
    // ends, or later tests would use a destroyed host.
    GeneralFilter::Instance()->hostAdapter = &plugin;
    // The standalone program kept the extension .tif above; with a plug-in host the name ends in
    // .jpg whatever the layer was called.
    const QString plain = dialog->GetOutputPath("layer.psd");
    EXPECT_EQ(plain, folder + "/layer.jpg");
    QFile(plain).open(QIODevice::WriteOnly);
    EXPECT_EQ(dialog->GetOutputPath("layer.psd"), folder + "/layer2.jpg");
    QFile(folder + "/layer2.jpg").open(QIODevice::WriteOnly);
    EXPECT_EQ(dialog->GetOutputPath("layer.psd"), folder + "/layer3.jpg");
    // The plug-in host's pixels are what is loaded.
    QString errors;
    PixelFormat format;
    Rect image, document, filter;
    dialog->BeginImage(0, "layer.psd", ParameterMap());
    const auto pixels = dialog->LoadImage(errors, format, image, document, filter);
    // Put back before the next ASSERT, which would leave the function at once on failure and skip
    // the restoring.
    GeneralFilter::Instance()->hostAdapter = before;
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->rect, plugin.GetImageRect());
    // Whole rows are compared, including any padding at their ends, so both images need the same
    // row length.
    EXPECT_EQ(std::memcmp(pixels->data, plugin.Source().data,
                          size_t(pixels->rowBytes) * size_t(pixels->rect.Height())),
              0);
}

TEST_F(UploadRunTest, ImagesThatFailStillLetTheRunFinish) {
    const QList<int> good = Images({"good.jpg"});
    const QString broken = dir_.path() + "/broken.jpg";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name says JPEG but the content is no image, so this one fails when it is read.
        f.write("not a photo");
    }
    adapter_.AddFiles({broken});
    QList<int> ids = adapter_.GetImageIDs();
    ParameterMap unknown = parameters_;
    // The photo itself is good here; the copy of the parameters differs in one value, which makes
    // the rendering fail instead of the reading.
    unknown.insert("FiMO"_key, "FiXX"_key);
    const QList<int> unrenderable = Images({"unrenderable.jpg"});
    adapter_.SetImageParameters(unrenderable[0], unknown);
    // Read again because the list from above was made before the third image was added.
    ids = adapter_.GetImageIDs();
    ASSERT_EQ(ids.size(), 3);
    auto dialog = SignedIn(ids);
    auto* bar = Find<QProgressBar>(*dialog, "progressBar");
    int uploadingMaximum = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        // The last maximum seen while uploading counts. Failed images are taken out of it, which
        // leaves 100 for rendering and 100 for uploading the good one.
        if (bar->format() == "Uploading : %p%")
            uploadingMaximum = bar->maximum();
    });
    ASSERT_TRUE(Run(*dialog)) << "a failed image must not keep the run waiting";
    EXPECT_EQ(uploadingMaximum, 200) << "the bar counts only the image that can be uploaded";
    EXPECT_EQ(service.Calls("upload").size(), 1);
    // Both failures, from reading and from rendering, are gathered into a single report.
    ASSERT_EQ(answerer.reports.size(), 1);
    EXPECT_TRUE(answerer.reports[0].contains("broken.jpg"));
    EXPECT_TRUE(answerer.reports[0].contains("unrenderable.jpg"));
    EXPECT_TRUE(QDir(dialog->TemporaryFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(UploadRunTest, CancelDropsTheQueueAndTheUploadInFlightAndStartsNothingMore) {
    const QList<int> ids = Images({"a.jpg", "b.jpg", "c.jpg"});
    HoldUploads();
    auto dialog = SignedIn(ids);
    QStringList paths;
    for (int id : ids)
        paths.append(adapter_.GetImagePath(id));
    ASSERT_TRUE(dialog->BeginRendering(paths));
    // The first image's upload is in flight and held, while the second waits in the queue, so
    // cancelling has to deal with both.
    RenderOne(*dialog, 0, paths[0]);
    RenderOne(*dialog, 1, paths[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
    QTest::mouseClick(Find<QPushButton>(*dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog->IsAborted());
    // A render that ended before the loop saw the abort.
    RenderOne(*dialog, 2, paths[2]);
    // The answer to the cancelled upload is released now, and handling it must not start the next
    // one. The pause gives a wrong request time to arrive.
    service.server.ReleaseHeld();
    QTest::qWait(300);
    EXPECT_EQ(service.Calls("upload").size(), 1) << "no photo the user cancelled is sent";
    EXPECT_TRUE(service.Calls("flickr.photosets.create").isEmpty());
    EXPECT_TRUE(service.Calls("flickr.groups.pools.add").isEmpty());
    // The path is taken while the dialog still exists; the folder is removed when it is destroyed.
    const QString folder = dialog->TemporaryFolder();
    dialog.reset();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "no rendered photo outlives the dialog";
}

}  // namespace
}  // namespace pigmora
