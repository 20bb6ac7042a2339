// The upload dialog's fixture: the fake service and the maker's configuration pointing at it,
// the stand-alone host with small JPEG files that render with the framework's test medium, and
// ways to sign in and run an upload.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "FakeFlickrService.h"
#include "OnlineTestSupport.h"
#include "app/StandaloneHostAdapter.h"
#include "filter/GeneralFilter.h"
#include "imageio/ImageIO.h"
#include "online/FlickrAccount.h"
#include "online/ToFlickrDialog.h"
#include "render/Pigmora.h"
#include "tests/render/TestMedium.h"

namespace pigmora::test {

// Answers message boxes like BoxAnswerer and also closes the render loop's error report,
// keeping its text.
class UploadAnswerer : public BoxAnswerer {
public:
    UploadAnswerer() {
        QObject::connect(&reportTimer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            auto* ok = dialog->findChild<QPushButton*>("errorReportOk");
            // The upload dialog is modal too, and a closed report may still be its child.
            if (!ok || ok->window() != dialog)
                return;
            dialog->setProperty("answered", true);
            if (auto* text = dialog->findChild<QTextEdit*>())
                reports.append(text->toPlainText());
            QTimer::singleShot(0, dialog, &QDialog::accept);
        });
        reportTimer_.start(5);
    }
    QStringList reports;

private:
    QTimer reportTimer_;
};

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove("Flickr");
        FlickrAccount::Remove();
        maker_ = std::make_unique<MakerFile>(service.MakerValues());
        InstallPigmoraFilterMaker();
        general_ = CreateGeneralFilter(&adapter_, 0);
        ASSERT_NE(general_, nullptr);
        parameters_ = GeneralFilter::Instance()->parameters;
        parameters_.insert("FiMO"_key, kTestMediumCode);
    }
    void TearDown() override {
        DeleteGeneralFilter(general_);
        maker_.reset();
        FlickrAccount::Remove();
        QSettings().remove("Flickr");
    }

    QString Page(const QString& path) const { return service.PageUrl("").toString() + path; }

    // Small JPEG files of the given size, added to the host with the test medium's parameters.
    QList<int> Images(const QStringList& names, int w = 40, int h = 30,
                      const QString& folder = QString()) {
        QStringList paths;
        for (const QString& name : names) {
            auto buffer = std::make_shared<KVImageBuffer>(Rect(0, 0, w, h), 1, 3);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w * 3; ++x)
                    buffer->data[y * buffer->rowBytes + x] = (unsigned char)(x * 5 + y * 3);
            }
            const QString path = (folder.isEmpty() ? dir_.path() : folder) + "/" + name;
            ImageIO().Save(QString(), path, buffer, 0.9f);
            paths.append(path);
        }
        const QList<int> before = adapter_.GetImageIDs();
        adapter_.AddFiles(paths);
        QList<int> ids;
        for (int id : adapter_.GetImageIDs()) {
            if (!before.contains(id)) {
                adapter_.SetImageParameters(id, parameters_);
                ids.append(id);
            }
        }
        return ids;
    }

    // A dialog signed in with a stored token, its lists answered.
    std::unique_ptr<ToFlickrDialog> SignedIn(const QList<int>& ids) {
        FlickrAccount::Write({"tok-1", "ann"});
        const qsizetype groups = service.Calls("flickr.groups.pools.getGroups").size();
        const qsizetype sets = service.Calls("flickr.photosets.getList").size();
        auto dialog = std::make_unique<ToFlickrDialog>(nullptr, ids);
        // The dialog's own handler runs first: a counted answer is a handled one.
        QSignalSpy answers(dialog->findChild<QtFlickr*>(), &QtFlickr::requestFinished);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return Find<QPushButton>(*dialog, "uploadButton")->isEnabled() &&
                       service.Calls("flickr.groups.pools.getGroups").size() == groups + 1 &&
                       service.Calls("flickr.photosets.getList").size() == sets + 1 &&
                       answers.size() == 3;  // the check and both lists
            },
            10000));
        return dialog;
    }

    // Presses Upload and waits for "Done".
    static bool Run(ToFlickrDialog& dialog) {
        QTest::mouseClick(Find<QPushButton>(dialog, "uploadButton"), Qt::LeftButton);
        return QTest::qWaitFor(
            [&] { return Find<QProgressBar>(dialog, "progressBar")->format() == "Done"; }, 20000);
    }

    template <typename W>
    static W* Find(const ToFlickrDialog& dialog, const char* name) {
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The photo ids sent with each call of a method.
    QStringList Ids(const QString& method, const QString& argument = "photo_id") const {
        QStringList out;
        for (const ServiceCall& c : service.Calls(method))
            out.append(c.arguments.value(argument));
        return out;
    }

    FakeFlickrService service;
    UploadAnswerer answerer;
    UrlCatcher browser;
    TestMediumRegistration medium_;
    StandaloneHostAdapter adapter_;
    IGeneralFilter* general_ = nullptr;
    ParameterMap parameters_;
    QTemporaryDir dir_;
    std::unique_ptr<MakerFile> maker_;
};

}  // namespace pigmora::test
