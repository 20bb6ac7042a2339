// The upload dialog before a run: its options, the sign-in through the browser, the token
// check, the photoset and group lists, and where the account is kept.
#include <sys/stat.h>

#include <QFileInfo>
#include <QUrlQuery>

#include "UploadTestSupport.h"

namespace pigmora {
namespace {

using test::FakeFlickrService;
using test::HttpResponse;
using test::ServiceCall;

class SignInTest : public test::UploadTest {};

TEST_F(SignInTest, DeclinedAuthorisationClosesAndWritesTheOptionsBackAsRead) {
    QSettings settings;
    settings.beginGroup("Flickr");
    // Public, Friends, AddOurTag and resizeIndex differ from the defaults that the next test
    // checks. A dialog that ignored the stored values, or wrote its defaults back, would therefore
    // be noticed.
    const QMap<QString, QVariant> stored{
        {"Public", false},        {"Family", true},   {"Friends", true},     {"AddOurTag", false},
        {"AddToOurGroup", false}, {"resizeIndex", 1}, {"Photoset", "Trips"}, {"tags", "sea sun"}};
    for (auto it = stored.begin(); it != stored.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
    // Installed before the dialog is made, because the constructor itself puts the question;
    // Cancel declines it.
    answerer.answer = [](const QString&) { return QMessageBox::Cancel; };
    {
        // The dialog lives in its own block, so it is destroyed before the settings are compared.
        // Values written on closing and values written by the destructor are both covered.
        ToFlickrDialog dialog(nullptr, {1});
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts[0].startsWith("You need to authorize this product on Flickr"));
        EXPECT_EQ(dialog.windowTitle(), "Pigmora: Upload to Flickr");
        EXPECT_EQ(Find<QComboBox>(dialog, "sizeCombo")->currentText(), "Large (1600 pixels long)");
        // No photoset list has been fetched at this point, so the name comes from the settings and
        // stands in the combo box as plain text.
        EXPECT_EQ(Find<QComboBox>(dialog, "photosetCombo")->currentText(), "Trips");
        EXPECT_EQ(Find<QLineEdit>(dialog, "tagEdit")->text(), "sea sun");
        EXPECT_FALSE(Find<QCheckBox>(dialog, "publicCheck")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "familyCheck")->isChecked());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    settings.sync();
    // The "Flickr" group is still open on this object, so a bare key such as "tags" reads
    // "Flickr/tags".
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(settings.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(service.Calls().isEmpty());
}

TEST_F(SignInTest, DefaultsChooseMediumPublicAndTheProductTag) {
    answerer.answer = [](const QString&) { return QMessageBox::Cancel; };
    ToFlickrDialog dialog(nullptr, {1});
    const auto* size = Find<QComboBox>(dialog, "sizeCombo");
    EXPECT_EQ(size->currentText(), "Medium (640 pixels long)");
    // The item data of a size is the number of pixels in its label, here 640. The first entry
    // holds -1, which cannot be a length, so code that reads the data has to treat that entry
    // apart.
    EXPECT_EQ(size->currentData().toInt(), 640);
    EXPECT_EQ(size->itemData(0).toInt(), -1);
    EXPECT_TRUE(Find<QCheckBox>(dialog, "publicCheck")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "friendsCheck")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "autoTagCheck")->isChecked());
    EXPECT_EQ(Find<QCheckBox>(dialog, "autoTagCheck")->toolTip(),
              "Tag your pictures with \"Pigmora\"");
    EXPECT_EQ(Find<QCheckBox>(dialog, "groupPoolCheck")->text(), "Add to Corvane group pool");
    // Before the sign-in the label is a greeting without a name, and its trailing blanks are part
    // of the expected text. Once signed in, the label holds the bare user name.
    EXPECT_EQ(Find<QLabel>(dialog, "userNameLabel")->text(), "Hello      ");
    EXPECT_FALSE(Find<QPushButton>(dialog, "uploadButton")->isEnabled());
}

TEST_F(SignInTest, TheBrowserAuthorisationStoresTheTokenInAnOwnerOnlyFile) {
    Images({"a.jpg"});
    // A token that an earlier version left in the preferences is not used from there.
    QSettings().setValue("Flickr/username", "old");
    ToFlickrDialog dialog(nullptr, {1});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the button can be enabled before the fourth request has
            // been recorded, and the check of the order below would then see too short a list.
            return Find<QPushButton>(dialog, "uploadButton")->isEnabled() &&
                   service.Methods().size() >= 4;
        },
        10000));
    // Just the first four calls are compared, so later requests, such as the one for the group
    // list, may or may not have arrived yet.
    EXPECT_EQ(service.Methods().mid(0, 4),
              (QStringList{"flickr.auth.getFrob", "flickr.auth.getToken", "flickr.auth.checkToken",
                           "flickr.photosets.getList"}));
    EXPECT_EQ(service.Calls("flickr.auth.getToken")[0].arguments.value("frob"), "frob-1");
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl auth = browser.opened[0];
    // The address is compared without its query and the two parameters are looked up by name, so
    // their order and further parameters do not matter. The frob in the browser's address must be
    // the one that getToken exchanges, since that is the one the user approved.
    EXPECT_EQ(auth.adjusted(QUrl::RemoveQuery), service.Addresses().authorization);
    EXPECT_EQ(QUrlQuery(auth).queryItemValue("perms"), "write");
    EXPECT_EQ(QUrlQuery(auth).queryItemValue("frob"), "frob-1");
    EXPECT_EQ(answerer.texts.size(), 2) << "the question, then the wait for the browser";
    EXPECT_EQ(Find<QLabel>(dialog, "userNameLabel")->text(), "ann");
    EXPECT_EQ(service.Calls("flickr.auth.checkToken")[0].arguments.value("auth_token"), "tok-1");

    const QFileInfo file(FlickrAccount::Path());
    ASSERT_TRUE(file.exists());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &info), 0);
    // The mask removes the file type bits and leaves the permissions; 0600 is read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FlickrAccount::Read().token, "tok-1");
    EXPECT_EQ(FlickrAccount::Read().username, "ann");
    QSettings settings;
    EXPECT_FALSE(settings.contains("Flickr/token"));
    // The old name planted above must be gone as well. It came without a token, which is why this
    // sign-in still had to ask; the next test leaves both.
    EXPECT_FALSE(settings.contains("Flickr/username"));
    QFile preferences(settings.fileName());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    // Searching the raw file also finds a token that was stored under some other key.
    EXPECT_FALSE(preferences.readAll().contains("tok-1"));
}

// With both values left in the preferences, the dialog signs in from them, writes them to the
// account file and removes the two keys. No question may appear on the way.
TEST_F(SignInTest, ATokenLeftInThePreferencesMovesToTheAccountFile) {
    QSettings().setValue("Flickr/token", "tok-1");
    QSettings().setValue("Flickr/username", "ann");
    ToFlickrDialog dialog(nullptr, {1});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Find<QPushButton>(dialog, "uploadButton")->isEnabled(); }, 10000));
    EXPECT_TRUE(answerer.texts.isEmpty()) << "signed in without asking";
    EXPECT_EQ(FlickrAccount::Read().token, "tok-1");
    EXPECT_FALSE(QSettings().contains("Flickr/token"));
    EXPECT_FALSE(QSettings().contains("Flickr/username"));
}

TEST_F(SignInTest, OnlyAPermissionThatHoldsWriteSignsIn) {
    struct Case {
        const char* perms;
        bool signedIn;
    };
    // The permission must be an exact, case-sensitive entry of a comma-separated list.
    // "delete,write" passes because one entry is "write"; "delete" alone does not imply it, and
    // "Write" differs in case.
    for (const Case c : {Case{"write", true}, Case{"delete,write", true}, Case{"delete", false},
                         Case{"read", false}, Case{"Write", false}}) {
        SCOPED_TRACE(c.perms);
        const QString perms = c.perms;
        service.methods["flickr.auth.checkToken"] = [perms](const ServiceCall&) {
            return FakeFlickrService::Ok("<auth><perms>" + perms + "</perms></auth>");
        };
        answerer.texts.clear();
        // No refuses another attempt, so a failed check ends in a closed dialog after a single
        // message.
        answerer.answer = [](const QString&) { return QMessageBox::No; };
        // Written afresh in each round, because a refused check can forget the stored account.
        // Without a token the dialog would start with the browser question instead of checkToken.
        FlickrAccount::Write({"tok-1", "ann"});
        ToFlickrDialog dialog(nullptr, {1});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Either outcome ends the wait: the button is enabled after a good check, or the
                // dialog closes after a refused one. Waiting for the expected outcome alone would
                // make a wrong result cost the full ten seconds.
                return Find<QPushButton>(dialog, "uploadButton")->isEnabled() ||
                       !dialog.isVisible();
            },
            10000));
        EXPECT_EQ(dialog.isVisible(), c.signedIn);
        if (!c.signedIn) {
            ASSERT_EQ(answerer.texts.size(), 1);
            EXPECT_EQ(answerer.texts[0],
                      "Failed to authenticate with Flickr.\n\n Message From "
                      "Flickr: Not authorized to write.\nDo you want to try "
                      "again?");
        }
    }
}

TEST_F(SignInTest, YesAfterARefusedCheckAsksForANewFrob) {
    service.methods["flickr.auth.checkToken"] = [](const ServiceCall&) {
        return FakeFlickrService::Ok("<auth><perms>read</perms></auth>");
    };
    answerer.answer = [](const QString& text) {
        // Yes to trying again; the wait for the browser is closed without Ok.
        return text.startsWith("Failed") ? QMessageBox::Yes : QMessageBox::Cancel;
    };
    FlickrAccount::Write({"tok-1", "ann"});
    ToFlickrDialog dialog(nullptr, {1});
    dialog.show();
    // One text is the question after the refused check and the other is the wait for the browser.
    // The general question about authorising is not put again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, 10000));
    EXPECT_EQ(service.Methods(), (QStringList{"flickr.auth.checkToken", "flickr.auth.getFrob"}));
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(FlickrAccount::Read().token.isEmpty()) << "the refused account is forgotten";
    // A request that must not come cannot be waited for, so the pause gives a wrong getToken call
    // time to show up.
    QTest::qWait(100);
    EXPECT_EQ(service.Calls("flickr.auth.getToken").size(), 0);
    // Closing the wait for the browser does not close the dialog, unlike answering No to another
    // attempt; it stays open without a sign-in.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(Find<QPushButton>(dialog, "uploadButton")->isEnabled());
}

TEST_F(SignInTest, ATokenAnswerWithoutUserLeavesTheNameEmptyAndStillChecks) {
    // The answer has a token and a permission but no user element. The missing name must be taken
    // as empty and must not stop the token from being checked.
    service.methods["flickr.auth.getToken"] = [](const ServiceCall&) {
        return FakeFlickrService::Ok("<auth><token>tok-2</token><perms>write</perms></auth>");
    };
    ToFlickrDialog dialog(nullptr, {1});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Find<QPushButton>(dialog, "uploadButton")->isEnabled(); }, 10000))
        << service.Methods().join(",").toStdString() << answerer.texts.join("|").toStdString();
    EXPECT_EQ(Find<QLabel>(dialog, "userNameLabel")->text(), "");
    EXPECT_EQ(FlickrAccount::Read().username, "");
    EXPECT_EQ(service.Calls("flickr.auth.checkToken")[0].arguments.value("auth_token"), "tok-2");
}

TEST_F(SignInTest, ServiceErrorsAreShownAsPlainTextAndEndTheDialog) {
    const QString hostile = "<b>bold</b> <a href=\"file:///etc\">click</a>";
    for (const char* method : {"flickr.auth.getFrob", "flickr.auth.getToken"}) {
        SCOPED_TRACE(method);
        // The normal handler is kept and put back at the end of the round. Without that, getFrob
        // would still fail in the second round and getToken would not be reached.
        const FakeFlickrService::Method original = service.methods[method];
        service.methods[method] = [hostile](const ServiceCall&) {
            return FakeFlickrService::Fail(99, hostile);
        };
        answerer.texts.clear();
        // Both lists are emptied together, so that last() below refers to the same message of this
        // round in each of them.
        answerer.plain.clear();
        ToFlickrDialog dialog(nullptr, {1});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
        ASSERT_FALSE(answerer.texts.isEmpty());
        // The service's words must arrive unchanged, tags included, and the message box must be in
        // plain text mode. Otherwise the tags would be rendered and the link could be clicked.
        EXPECT_TRUE(answerer.texts.last().contains("Error from Flickr : " + hostile + "."));
        EXPECT_TRUE(answerer.plain.last());
        service.methods[method] = original;
    }
}

TEST_F(SignInTest, PhotosetListsAppendAndTheSavedNameStandsInTheField) {
    QSettings().setValue("Flickr/Photoset", "Beach");
    // Counts the list requests and picks the answer. The handler refers to it, so it is declared
    // before the dialog and outlives it.
    int list = 0;
    service.methods["flickr.photosets.getList"] = [&list](const ServiceCall&) {
        ++list;
        if (list == 1)
            return FakeFlickrService::Ok(
                "<photosets><photoset id=\"1\"><title>Beach</title></photoset>"
                "<photoset id=\"2\"><title>Hills</title></photoset></photosets>");
        // The complete set "Town" is dropped together with the one that lacks a title. The combo
        // box therefore goes from 2 entries to 2 after this answer, and to 3 after the next.
        if (list == 2)  // a set without a title: nothing from this answer
            return FakeFlickrService::Ok(
                "<photosets><photoset id=\"3\"><title>Town</title></photoset>"
                "<photoset id=\"4\"></photoset></photosets>");
        return FakeFlickrService::Ok(
            "<photosets><photoset id=\"5\"><title>Snow</title></photoset></photosets>");
    };
    auto dialog = SignedIn({1});
    auto* combo = Find<QComboBox>(*dialog, "photosetCombo");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Beach");
    EXPECT_EQ(combo->itemData(1).toString(), "2");
    EXPECT_EQ(combo->currentIndex(), 0) << "the saved name is selected";

    // Signing in again (the token is still good) adds the next answers' sets.
    answerer.answer = [](const QString&) { return QMessageBox::Ok; };
    // From here on, the spy counts finished requests while the service counts arrived ones. The
    // two agree once nothing is in flight, provided nothing was in flight when the spy was set up.
    QSignalSpy answers(dialog->findChild<QtFlickr*>(), &QtFlickr::requestFinished);
    const qsizetype callsBefore = service.Calls().size();
    // The number is the total of list requests so far: signing in made the first, and each
    // ChangeUser adds one.
    for (int expected : {2, 3}) {
        // The name is in none of the answers, so it can appear in the field just by being taken
        // from the settings as free text.
        QSettings().setValue("Flickr/Photoset", "Elsewhere");
        dialog->ChangeUser();
        // Every request the service took has been answered and handled.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Arrival at the service is not enough, because the combo box changes when the
                // dialog handles the answer. The third condition waits for that.
                return service.Calls("flickr.photosets.getList").size() == expected &&
                       service.Calls("flickr.groups.pools.getGroups").size() == expected &&
                       answers.size() == service.Calls().size() - callsBefore;
            },
            10000));
        EXPECT_EQ(combo->currentText(), "Elsewhere");
    }
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "Snow");
}

TEST_F(SignInTest, AnAnswerStillInFlightAfterChangeIsHandledByItsNumber) {
    bool holdList = true;
    service.methods["flickr.photosets.getList"] = [&holdList](const ServiceCall&) {
        HttpResponse r = FakeFlickrService::Ok(
            "<photosets><photoset id=\"8\"><title>Late</title></photoset></photosets>");
        r.hold = holdList;
        return r;
    };
    FlickrAccount::Write({"tok-1", "ann"});
    ToFlickrDialog dialog(nullptr, {1});
    dialog.show();
    // Once the server holds the request, the first sign-in is past its token check and its list
    // answer is still open when the user is changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
    // The new sign-in stops at the wait for the browser.
    answerer.answer = [](const QString&) { return QMessageBox::Cancel; };
    dialog.ChangeUser();
    // The stored account signed in without a question, so the single text belongs to the new
    // sign-in. That one goes straight to the wait for the browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.texts.size() == 1; }, 10000));
    EXPECT_TRUE(answerer.texts[0].startsWith("Press Ok button"));
    service.server.ReleaseHeld();
    auto* combo = Find<QComboBox>(dialog, "photosetCombo");
    // The late answer belongs to the first sign-in, yet its set is still added although another
    // sign-in has begun since.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 1; }, 10000));
    EXPECT_EQ(combo->itemData(0).toString(), "8");
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SignInTest, TheGroupListIsPolledEveryTwoSecondsUntilTheUserJoins) {
    // Request 1 comes from signing in and finds no membership, 2 is a poll with the same result, 3
    // reports the group, and 4 is an error.
    int lists = 0;
    service.methods["flickr.groups.pools.getGroups"] = [&lists](const ServiceCall&) {
        ++lists;
        if (lists == 4)
            return FakeFlickrService::Fail(1, "Down for maintenance");
        const QString ours = lists == 3 ? "<group nsid=\"" + test::kTestGroup + "\"/>" : "";
        return FakeFlickrService::Ok("<groups><group nsid=\"other@N01\"/>" + ours + "</groups>");
    };
    auto dialog = SignedIn({1});
    auto* check = Find<QCheckBox>(*dialog, "groupPoolCheck");
    auto* join = Find<QLabel>(*dialog, "joinGroupLabel");
    EXPECT_FALSE(check->isVisible());
    EXPECT_TRUE(join->isVisible());
    // The address is compared in escaped form because the label's text is HTML.
    EXPECT_TRUE(join->text().contains(Page("/groups/" + test::kTestGroup + "/").toHtmlEscaped()))
        << join->text().toStdString();

    // Opening the group page starts the polling. The address is passed to the browser as given,
    // which is why a path other than the real group's will do here.
    dialog->launchGroupPage(service.PageUrl("/groups/x/").toString());
    EXPECT_EQ(browser.opened.last(), service.PageUrl("/groups/x/"));
    // Two polls are needed, the requests 2 and 3, so about four seconds pass; the limit leaves
    // room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isVisible(); }, 15000));
    EXPECT_EQ(lists, 3);
    EXPECT_FALSE(join->isVisible());
    // Longer than the two seconds between polls, so a timer that was still running would have sent
    // another request.
    QTest::qWait(2500);
    EXPECT_EQ(lists, 3) << "a member is not polled";

    // An error answer ends the polling as well, leaving the display as it was.
    dialog->launchGroupPage(service.PageUrl("/groups/x/").toString());
    // Opening the page again polls even for a member, and this request gets the error. The check
    // box must stay visible, because a failed request says nothing about membership.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists == 4; }, 15000));
    QTest::qWait(2500);
    EXPECT_EQ(lists, 4);
    EXPECT_TRUE(check->isVisible());
}

}  // namespace
}  // namespace pigmora
