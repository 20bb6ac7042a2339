/*
 * Tests the batch loop that loads, paints and saves a list of images through a delegate. The
 * fixture adds files to a standalone adapter, gives each image its parameters and passes the ids
 * to Renderer, which reports progress to a receiver and collects failures for one dialog at the
 * end. Delegates decide where a painting goes and whether it may replace its source. The last test
 * lets a host supply and take the pixels instead of files. The general filter must exist while
 * images are added and rendered, and be deleted before its adapter.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "app/RemoteRenderDelegate.h"
#include "app/RenderAndSaveToDiskDelegate.h"
#include "app/Renderer.h"
#include "app/StandaloneHostAdapter.h"
#include "filter/GeneralFilter.h"
#include "imageio/ImageIO.h"
#include "render/Pigmora.h"
#include "tests/app/AppTestSupport.h"
#include "tests/imageio/ImageFileFixtures.h"
#include "tests/render/TestMedium.h"
#include "tests/support/FakeHostAdapter.h"

namespace pigmora {
namespace {

using test::DialogCloser;
using test::FileBytes;

// Records what the loop reports and aborts once the given image has begun.
class Receiver : public ProgressAbortDelegate {
public:
    // The default of -1 never aborts. Otherwise both numbers are needed, as the position is worked
    // out from the batch progress.
    explicit Receiver(int abortAtImage = -1, int images = 1)
        : abortAt_(abortAtImage), images_(images) {}
    // Receiver(1, 3) aborts from 1 / 3 on: at batch progress 0 the first image still runs, and
    // once it is done the progress of 1 / 3 meets the limit, so the second is cancelled.
    bool IsAborted() override { return abortAt_ >= 0 && batch >= double(abortAt_) / images_; }
    void SetProgress(double f) override {
        file = f;
        fileCalls.append(f);
    }
    // Also notes where the file bar stood at this moment, which lets a test check that it was full
    // when an image ended.
    void SetBatchProgress(double f) override {
        batch = f;
        batchCalls.append(f);
        fileAtBatchCalls.append(file);
    }
    double file = 0, batch = 0;
    QList<double> batchCalls, fileCalls, fileAtBatchCalls;

private:
    int abortAt_;
    int images_;
};

// The medium is registered for as long as the fixture lives, and the adapter is destroyed only
// after TearDown has deleted the general filter that refers to it.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        general_ = CreateGeneralFilter(&adapter_, 0);
        ASSERT_NE(general_, nullptr);
        // Starts from the general filter's own parameters and changes only the medium, so each
        // image is painted by the quick test medium unless Add is given other parameters.
        parameters_ = GeneralFilter::Instance()->parameters;
        parameters_.insert("FiMO"_key, "FiOP"_key);
    }
    void TearDown() override { DeleteGeneralFilter(general_); }

    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    // Two files of the same size come out with the same bytes, which several tests use by
    // comparing one photo with the original bytes of another.
    QString Jpeg(const QString& name, int w = 40, int h = 30) {
        test::JpegOptions recipe;
        recipe.width = w;
        recipe.height = h;
        test::WriteJpegFile(P(name), recipe);
        return P(name);
    }
    // Adds the files with the test medium's parameters (or the given ones).
    QList<int> Add(const QStringList& paths, const ParameterMap* parameters = nullptr) {
        // New images are told apart by comparing the ids before and after, so one call can give
        // its files other parameters than the next. The returned ids cover this call only. The
        // files need not exist: a missing one still gets an id and fails when it is loaded.
        const QList<int> before = adapter_.GetImageIDs();
        adapter_.AddFiles(paths);
        QList<int> ids;
        for (int id : adapter_.GetImageIDs()) {
            if (!before.contains(id)) {
                adapter_.SetImageParameters(id, parameters ? *parameters : parameters_);
                ids.append(id);
            }
        }
        return ids;
    }

    test::TestMediumRegistration medium_;
    StandaloneHostAdapter adapter_;
    IGeneralFilter* general_ = nullptr;
    ParameterMap parameters_;
    QTemporaryDir dir_;
};

TEST_F(RendererTest, ABatchOfRealPhotosIsSavedBesideTheSourcesWhichStayUntouched) {
    DialogCloser closer;
    const QString photo = test::CopyPhoto(dir_, "chelsea.jpg");
    const QString deep = test::CopyPhoto(dir_, "coffee-16bit.tif");
    const QByteArray photoBytes = FileBytes(photo), deepBytes = FileBytes(deep);
    Receiver receiver;
    RenderAndSaveToDiskDelegate delegate(&receiver, QString(), "-Pigmora");
    Renderer renderer;
    EXPECT_EQ(renderer.RenderFiles(&delegate, Add({photo, deep})), KVResult::Success);
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
    EXPECT_EQ(delegate.SavedPaths(),
              (QStringList{P("chelsea-Pigmora.jpg"), P("coffee-16bit-Pigmora.tif")}));
    EXPECT_EQ(FileBytes(photo), photoBytes);
    EXPECT_EQ(FileBytes(deep), deepBytes);
    ImageIO check;
    check.Read(P("coffee-16bit-Pigmora.tif"));
    EXPECT_EQ(check.image->rect, Rect(0, 0, 600, 400));
    // Two bytes per channel show that a 16-bit photo is also saved with 16 bits.
    EXPECT_EQ(check.image->bytesPerChannel, 2);
    // Each image reports once when it begins and once when it ends: 0 and 1/2 for the first of
    // two, 1/2 and 1 for the second.
    EXPECT_EQ(receiver.batchCalls, (QList<double>{0.0, 0.5, 0.5, 1.0}));
    // A photo's bar shows what the polls of its render sampled, however many there were, and
    // ends full once the photo is painted.
    for (double f : receiver.fileCalls)
        EXPECT_TRUE(f >= 0.0 && f <= 1.0) << f;
    ASSERT_EQ(receiver.fileAtBatchCalls.size(), 4);
    // Entries 1 and 3 are the ends of the two images, so the file bar must have been full by then.
    EXPECT_EQ(receiver.fileAtBatchCalls[1], 1.0);
    EXPECT_EQ(receiver.fileAtBatchCalls[3], 1.0);
}

TEST_F(RendererTest, EveryFailureIsOneLineOfOneReportAndTheBatchGoesOn) {
    DialogCloser closer;
    test::WriteBytes(P("broken.jpg"), "no image");
    // No medium is registered under this code, so the image loads but cannot be painted.
    ParameterMap unknownMedium = parameters_;
    unknownMedium.insert("FiMO"_key, "FiXX"_key);
    // Images are added one at a time to fix their order: one fails on loading, one on rendering,
    // one on saving, and the last succeeds. The lines of the report follow that order.
    QList<int> ids = Add({P("broken.jpg")});
    ids += Add({Jpeg("unrenderable.jpg")}, &unknownMedium);
    ids += Add({Jpeg("unsavable.jpg")});
    ids += Add({Jpeg("good.jpg")});
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), "-Pigmora");
    // Refused before its render, naming the output and the cause.
    delegate.SetOutputPaths({QString(), QString(), P("none/out.jpg")});
    Renderer renderer;
    EXPECT_EQ(renderer.RenderFiles(&delegate, ids), KVResult::Success) << "the last image's result";
    ASSERT_EQ(closer.texts.size(), 1) << "one report at the end";
    const QStringList lines = closer.texts[0].split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << closer.texts[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith("Unable to load '" + P("broken.jpg") + "': "));
    EXPECT_EQ(lines[1], "Unable to render '" + P("unrenderable.jpg") +
                            "': the medium code 'FiXX' is not known.");
    EXPECT_EQ(lines[2], "Unable to save '" + P("unsavable.jpg") + "' to '" + P("none/out.jpg") +
                            "': '" + P("none") +
                            "': No such file or directory. Unable to write image. Please make "
                            "sure it is not open in another application.");
    // good.jpg comes after the end of the three given output paths, so its output is derived from
    // its source and the suffix.
    EXPECT_EQ(delegate.SavedPaths(), QStringList{P("good-Pigmora.jpg")});
    EXPECT_FALSE(QFileInfo::exists(P("unrenderable-Pigmora.jpg")));
}

// A medium code of control bytes, as a damaged setting may carry, is printed escaped: its NUL
// bytes once ended the line in the middle.
TEST_F(RendererTest, AMediumCodeOfControlBytesIsPrintedEscaped) {
    DialogCloser closer;
    ParameterMap noMedium = parameters_;
    // As a four-byte code the number 1 is the bytes 00 00 00 01, and each one is printed as an
    // escape.
    noMedium.insert("FiMO"_key, 1);
    const QList<int> ids = Add({Jpeg("odd.jpg")}, &noMedium);
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), "-Pigmora");
    Renderer().RenderFiles(&delegate, ids);
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_EQ(closer.texts[0].trimmed(),
              "Unable to render '" + P("odd.jpg") +
                  "': the medium code '\\x00\\x00\\x00\\x01' is not known.");
}

// A delegate whose first image is too large for the loop's own buffers.
class HugeFirstImage : public RenderAndSaveToDiskDelegate {
public:
    using RenderAndSaveToDiskDelegate::RenderAndSaveToDiskDelegate;
    // Only the image at index 0 is replaced; later ones are loaded by the base class. The buffer
    // claims 1,000,000 x 100,000 pixels of three bytes, 300,000,000,000 bytes in all, while just
    // four bytes stand behind it. That works because the loop fails to get its own buffers before
    // it reads the rows.
    std::shared_ptr<KVImageBuffer> LoadImage(QString& errors, PixelFormat& format, Rect& image,
                                             Rect& document, Rect& filter) override {
        if (currentIndex != 0)
            return RenderAndSaveToDiskDelegate::LoadImage(errors, format, image, document, filter);
        format = PixelFormat::RGB();
        image = document = filter = Rect(0, 0, 1000000, 100000);
        return std::make_shared<KVImageBuffer>(pixel_, 3000000, 1, 3, image);
    }
    int GetMaximumOutputSize() override { return maximum; }
    int maximum = 0;

private:
    unsigned char pixel_[4] = {};
};

TEST_F(RendererTest, RunningOutOfMemoryInTheLoopCostsOneImageNotTheReport) {
    DialogCloser closer;
    HugeFirstImage delegate(nullptr, QString(), "-Pigmora");
    Renderer renderer;
    // huge.jpg is never written to disk, as the override does not open it. The result is that of
    // after.jpg, which shows that the loop went on.
    EXPECT_EQ(renderer.RenderFiles(&delegate, Add({P("huge.jpg"), Jpeg("after.jpg")})),
              KVResult::Success);
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_EQ(closer.texts[0], "Unable to render '" + P("huge.jpg") + "': Ran out of memory.\n");
    EXPECT_EQ(delegate.SavedPaths(), QStringList{P("after-Pigmora.jpg")});
}

TEST_F(RendererTest, TheMaximumOutputSizeScalesTheInputDownNeverUp) {
    class Limited : public RenderAndSaveToDiskDelegate {
    public:
        using RenderAndSaveToDiskDelegate::RenderAndSaveToDiskDelegate;
        // Limits the longer side of the output to 16 pixels.
        int GetMaximumOutputSize() override { return 16; }
    };
    Limited delegate(nullptr, QString(), "-small");
    Renderer renderer;
    ASSERT_EQ(
        renderer.RenderFiles(&delegate, Add({Jpeg("wide.jpg", 40, 30), Jpeg("tiny.jpg", 10, 8)})),
        KVResult::Success);
    ImageIO check;
    check.Read(P("wide-small.jpg"));
    // The longer side of 40 is brought to 16, a factor of 0.4, so 30 becomes 12. The 10 x 8 photo
    // already fits and keeps its size.
    EXPECT_EQ(check.image->rect, Rect(0, 0, 16, 12));
    check.Read(P("tiny-small.jpg"));
    EXPECT_EQ(check.image->rect, Rect(0, 0, 10, 8));
}

TEST_F(RendererTest, CancellingDuringTheSecondImageKeepsTheFirstAndTouchesNoOther) {
    DialogCloser closer;
    const QStringList sources{Jpeg("1.jpg"), Jpeg("2.jpg"), Jpeg("3.jpg")};
    // One copy is enough for all three photos, since they are written from the same recipe and
    // have equal bytes.
    const QByteArray before = FileBytes(sources[0]);
    // Aborts as soon as the batch progress reaches 1 / 3, which is when the first of the three
    // images is done.
    Receiver receiver(1, 3);
    RenderAndSaveToDiskDelegate delegate(&receiver, QString(), QString());
    // With neither folder nor suffix each output path is the source path itself, and the delegate
    // refuses that unless replacing is switched on.
    delegate.SetReplacesSources(true);
    Renderer renderer;
    EXPECT_EQ(renderer.RenderFiles(&delegate, Add(sources)), KVResult::Cancelled);
    EXPECT_EQ(delegate.SavedPaths(), QStringList{P("1.jpg")});
    EXPECT_NE(FileBytes(sources[0]), before) << "the first photo holds its painting";
    EXPECT_EQ(FileBytes(sources[1]), before) << "the cancelled one stays as it was";
    EXPECT_EQ(FileBytes(sources[2]), before);
    // A cancelled image must leave no half-written or temporary file, not even a hidden one.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_TRUE(closer.texts.isEmpty()) << "a cancel is no failure";
    // The third image was never begun.
    EXPECT_EQ(receiver.batchCalls, (QList<double>{0.0, 1.0 / 3, 1.0 / 3, 2.0 / 3}));
}

// The window's batch: each painting is written over its own photo (which keeps its name and
// reads as the painting), never over another photo of the batch.
TEST_F(RendererTest, ReplacingSourcesWritesEachPaintingOverItsOwnPhotoOnly) {
    DialogCloser closer;
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    const QByteArray original = FileBytes(a);
    // Keeps the photo's pixels in memory before its file is overwritten, for the comparison with
    // the painting.
    ImageIO source;
    source.Read(a);
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), QString());
    delegate.SetReplacesSources(true);
    delegate.SetOutputPaths({QString(), a});  // the first over itself, the second over the first
    Renderer renderer;
    renderer.RenderFiles(&delegate, Add({a, b}));
    EXPECT_EQ(delegate.SavedPaths(), QStringList{a});
    // Both photos began with equal bytes, so the original of a.jpg also tells whether b.jpg was
    // left alone.
    EXPECT_EQ(FileBytes(b), original);
    ImageIO painted;
    painted.Read(a);
    // Has to hold before the pixels are compared, because memcmp reads 30 full rows from both
    // images.
    ASSERT_EQ(painted.image->rect, Rect(0, 0, 40, 30));
    EXPECT_NE(std::memcmp(painted.image->data, source.image->data,
                          std::size_t(source.image->rowBytes) * 30),
              0);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.jpg", "b.jpg"}));
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_EQ(closer.texts[0], "Unable to save '" + b + "' to '" + a +
                                   "': the painting would replace an original photo.\n");
}

// Every output that cannot be saved is refused before its photo is rendered, in an entry that
// names the photo first and the output after it where the two differ.
TEST_F(RendererTest, OutputsThatCannotBeSavedAreRefusedBeforeTheRender) {
    DialogCloser closer;
    const QStringList sources{Jpeg("a.jpg"), Jpeg("b.jpg"), Jpeg("c.jpg"), Jpeg("d.jpg")};
    const QByteArray original = FileBytes(sources[0]);
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), "-Pigmora");
    // One kind of refusal for each photo: onto itself while replacing is off, onto another photo
    // of the batch, into a folder that does not exist, and with a suffix that cannot be saved.
    delegate.SetOutputPaths({sources[0], sources[0], P("none/c.jpg"), P("d.png")});
    // The counter is shared by all tests that use the medium, so only its change during this batch
    // counts.
    const int rendersBefore = test::TestMediumRegistration::rebuilds.load();
    Renderer renderer;
    // The result is that of the last image, and that one is refused as well.
    EXPECT_EQ(renderer.RenderFiles(&delegate, Add(sources)), KVResult::Error);
    EXPECT_EQ(test::TestMediumRegistration::rebuilds.load(), rendersBefore) << "nothing painted";
    EXPECT_TRUE(delegate.SavedPaths().isEmpty());
    for (const QString& source : sources)
        EXPECT_EQ(FileBytes(source), original);
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_EQ(
        closer.texts[0].split('\n', Qt::SkipEmptyParts),
        (QStringList{
            "Unable to save '" + sources[0] + "': the painting would replace an original photo.",
            "Unable to save '" + sources[1] + "' to '" + sources[0] +
                "': the painting would replace an original photo.",
            "Unable to save '" + sources[2] + "' to '" + P("none/c.jpg") + "': '" + P("none") +
                "': No such file or directory. Unable to write image. Please make sure it is not "
                "open in another application.",
            "Unable to save '" + sources[3] + "' to '" + P("d.png") +
                "': Unsupported image format. A painting is saved as JPEG (.jpg, .jpeg) "
                "or TIFF (.tif, .tiff), by the suffix of its name.",
        }));
}

// An entry names each path once: the cause that follows says why, without the photo's or the
// output's path again (a folder the cause is about is named, as it is no path of the entry).
TEST_F(RendererTest, EachErrorEntryNamesItsPathsOnce) {
    DialogCloser closer;
    const QString a = Jpeg("a.jpg"), ro = Jpeg("ro.jpg");
    // Creates link.jpg pointing to notes.txt, which does not exist. The output is refused for
    // being a link, whatever it leads to.
    ASSERT_TRUE(QFile::link(P("notes.txt"), P("link.jpg")));
    ASSERT_TRUE(QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), QString());
    delegate.SetReplacesSources(true);
    delegate.SetOutputPaths({QString(), P("link.jpg"), QString()});
    Renderer renderer;
    // Gives the three forms of an entry: a failed load names one path, saving to another place
    // names the photo and the output, and saving over the photo itself names it once.
    renderer.RenderFiles(&delegate, Add({P("missing.jpg"), a, ro}));
    const QString unwritable =
        "Unable to write image. Please make sure it is not open in another "
        "application.\n";
    EXPECT_EQ(closer.texts,
              QStringList{"Unable to load '" + P("missing.jpg") +
                          "': No such file or directory. Error reading image. Another process "
                          "may be working on the image.\n"
                          "Unable to save '" +
                          a + "' to '" + P("link.jpg") + "': a symbolic link. " + unwritable +
                          "Unable to save '" + ro + "': Permission denied. " + unwritable});
}

// A photo that cannot be replaced is never painted: it is checked before its render, and
// named in the one report at the end, after the photos before it were painted.
TEST_F(RendererTest, AnUnwritablePhotoIsNotPaintedAndIsNamedInTheReportAtTheEnd) {
    DialogCloser closer;
    // The read-only photo comes first on purpose: if failures were reported as they happen, the
    // dialog would appear before a.jpg is painted.
    const QString ro = Jpeg("ro.jpg"), a = Jpeg("a.jpg");
    const QByteArray original = FileBytes(a);
    ASSERT_TRUE(QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QList<bool> paintedWhenShown;
    // Runs when a dialog appears and notes whether a.jpg already differs from its original. A
    // single true therefore proves both that there was one report and that it came after the
    // painting.
    closer.onShown = [&] { paintedWhenShown.append(FileBytes(a) != original); };
    RenderAndSaveToDiskDelegate delegate(nullptr, QString(), QString());
    delegate.SetReplacesSources(true);
    Renderer renderer;
    EXPECT_EQ(renderer.RenderFiles(&delegate, Add({ro, a})), KVResult::Success);
    EXPECT_EQ(closer.texts, QStringList{"Unable to save '" + ro +
                                        "': Permission denied. Unable to write image. Please "
                                        "make sure it is not open in another application.\n"});
    EXPECT_EQ(paintedWhenShown, QList<bool>{true}) << "one report, once the batch is done";
    EXPECT_EQ(delegate.SavedPaths(), QStringList{a});
    EXPECT_EQ(FileBytes(ro), original);
}

// Works on path strings alone, so none of these files has to exist.
TEST_F(RendererTest, OutputPaths) {
    RenderAndSaveToDiskDelegate plain(nullptr, QString(), QString());
    EXPECT_EQ(plain.GetOutputPath("/pics/a.b.jpg"), "/pics/a.b.jpg");
    EXPECT_EQ(plain.GetOutputPath("/a/photo.final.tif"), "/a/photo.final.tif");
    RenderAndSaveToDiskDelegate elsewhere(nullptr, "/out", "_x");
    // The suffix goes before the first dot of the file name, not the last: a.b.jpg with "_x"
    // becomes a_x.b.jpg. The folder is replaced by the given one.
    EXPECT_EQ(elsewhere.GetOutputPath("/pics/a.b.jpg"), "/out/a_x.b.jpg");
    RenderAndSaveToDiskDelegate beside(nullptr, QString(), "-Pigmora");
    EXPECT_EQ(beside.GetOutputPath("/pics/photo.jpg"), "/pics/photo-Pigmora.jpg");
}

TEST_F(RendererTest, AnEmptyListRendersNothingAndReportsNothing) {
    DialogCloser closer;
    Receiver receiver;
    RenderAndSaveToDiskDelegate delegate(&receiver, QString(), "-Pigmora");
    Renderer renderer;
    // With no image there is no success to return, so the result is Error, yet nothing is reported
    // to the user.
    EXPECT_EQ(renderer.RenderFiles(&delegate, {}), KVResult::Error);
    // Lets a dialog that was posted to the event loop appear before the check that there is none.
    QApplication::processEvents();
    EXPECT_TRUE(closer.texts.isEmpty());
}

TEST(RendererToHost, TheHostSuppliesAndReceivesThePixels) {
    InstallPigmoraFilterMaker();
    test::TestMediumRegistration medium;
    test::FakeHostAdapter host;
    IGeneralFilter* general = CreateGeneralFilter(&host, 0);
    ASSERT_NE(general, nullptr);
    ParameterMap parameters = GeneralFilter::Instance()->parameters;
    parameters.insert("FiMO"_key, "FiOP"_key);
    // The parameters are stored under id 1, the same id that is rendered below.
    host.SetImageParameters(1, parameters);
    Receiver receiver;
    RemoteRenderDelegate delegate(&receiver, QString(), QString());
    Renderer renderer;
    EXPECT_EQ(renderer.RenderFilesToHost(&delegate, {1}), KVResult::Success);
    // Counts the host's writes, which shows that painted pixels went back through the adapter.
    EXPECT_GT(host.writes, 0);
    EXPECT_EQ(receiver.batch, 1.0);
    // Deleted by hand because this test has no fixture to do it, and while the host it was created
    // with still exists.
    DeleteGeneralFilter(general);
}

}  // namespace
}  // namespace pigmora
