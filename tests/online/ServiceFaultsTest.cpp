// The upload dialog against a service that takes requests and never answers (the time-out
// shortened here), and in an installation whose maker's configuration names no service.
#include "UploadTestSupport.h"

namespace pigmora {
namespace {

using test::HttpResponse;
using test::ServiceCall;

// The reply is marked as held, so the fake server takes the request and keeps it open. The client
// sees a working connection without an answer, and just its own time-out can end the wait.
HttpResponse Silent(const ServiceCall&) {
    HttpResponse r;
    r.hold = true;
    return r;
}

class ServiceFaultsTest : public test::UploadTest {};

TEST_F(ServiceFaultsTest, ASignInThatGetsNoAnswerEndsWithTheConnectionError) {
    service.methods["flickr.auth.getFrob"] = &Silent;
    ToFlickrDialog dialog(nullptr, {1});
    // The time-out has to stay well below the 10000 given to qWaitFor, or the test would give up
    // before the dialog does.
    dialog.findChild<QtFlickr*>()->setTimeout(300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The first text is the question about authorising, put by the constructor; the second is the
    // error.
    ASSERT_EQ(answerer.texts.size(), 2);
    EXPECT_TRUE(
        answerer.texts[1].startsWith("There has been an error connecting to the Flickr servers."));
    EXPECT_TRUE(answerer.texts[1].contains("The server did not answer in time."))
        << answerer.texts[1].toStdString();
    // One held request shows that the call did reach the server, so the error comes from the
    // time-out and not from a refused connection, and that the dialog did not try again.
    EXPECT_EQ(service.server.HeldCount(), 1);
}

TEST_F(ServiceFaultsTest, AnUploadThatGetsNoAnswerIsReportedAndTheRunEnds) {
    const QList<int> ids = Images({"a.jpg"});
    auto dialog = SignedIn(ids);
    service.methods["upload"] = &Silent;
    // Shortened after SignedIn, so the sign-in's own requests keep the normal time-out.
    dialog->findChild<QtFlickr*>()->setTimeout(300);
    ASSERT_TRUE(Run(*dialog)) << "an unanswered upload must not keep the run waiting";
    EXPECT_EQ(service.Calls("upload").size(), 1);
    // The failures are listed when the dialog goes.
    answerer.texts.clear();
    dialog.reset();
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(answerer.texts.last().contains("Failed to upload photo"));
    EXPECT_TRUE(answerer.texts.last().contains("The server did not answer in time."))
        << answerer.texts.last().toStdString();
}

TEST_F(ServiceFaultsTest, WithoutTheMakersServiceTheDialogSaysSoAndSendsNothing) {
    // The maker's file exists but holds just an unrelated entry. It is set up before the dialog
    // because the message is already expected when the constructor returns.
    test::MakerFile none({{"Web/NewsFeed", "http://127.0.0.1:1/feed"}});
    ToFlickrDialog dialog(nullptr, {1});
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.texts[0], "Uploading to Flickr is not set up in this installation.");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(service.Calls().isEmpty());
    EXPECT_TRUE(service.server.requests.isEmpty());
}

}  // namespace
}  // namespace pigmora
