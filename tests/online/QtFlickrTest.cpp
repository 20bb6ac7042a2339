// The photo-sharing client against the fake service: signing, numbering, the kept elements,
// errors that never carry the key, secret or token, the upload and dropping a request.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "FakeFlickrService.h"
#include "online/QtFlickr.h"

namespace pigmora {
namespace {

using test::FakeFlickrService;
using test::HttpResponse;

// Tests that send requests start a fake service on the local machine, point a client at its
// addresses and run the event loop until enough answers have arrived. A request call returns its
// number at once, and the answer comes later through a signal carrying that number, so the
// collector is connected before any request is made. Where two requests are in flight, answers are
// looked up by number, not by arrival order. The service lists the calls it took, which lets a
// test compare what was sent with what came back. Reply parsing and signatures are also checked
// through static functions, without traffic.
struct Answer {
    int id = 0;
    QtfResponse response;
    QtfError error;
};

// Collects the client's answers in arrival order.
class Answers {
public:
    // The lambda holds this collector's address and the connection lasts as long as the client, so
    // a collector must not be copied or moved, and no event loop may run between its end and the
    // client's.
    explicit Answers(QtFlickr& client) {
        QObject::connect(&client, &QtFlickr::requestFinished,
                         [this](int id, QtfResponse r, QtfError e, void*) {
                             list.append({id, r, e});
                         });
    }
    // Runs the event loop while waiting and gives false after ten seconds. More answers than asked
    // for also pass, so a test that must rule out extras checks the list's size itself.
    bool WaitFor(int count) {
        return QTest::qWaitFor([&] { return list.size() >= count; }, 10000);
    }
    // Gives the first answer with this number, or null if none came. The pointer refers into the
    // list, so use it only once no further answer can be appended.
    const Answer* Of(int id) const {
        for (const Answer& a : list) {
            if (a.id == id)
                return &a;
        }
        return nullptr;
    }
    QList<Answer> list;
};

TEST(QtFlickr, SignedRequestsAreNumberedPerClientAndKeepTheFilteredElementsNewestFirst) {
    FakeFlickrService service;
    // Only set 11 has a photos attribute, the second title contains an entity, and the description
    // is an element the filter below does not name.
    service.methods["flickr.photosets.getList"] = [](const test::ServiceCall&) {
        return FakeFlickrService::Ok(
            "<photosets><photoset id=\"11\" photos=\"3\"><title>First</title></photoset>"
            "<photoset id=\"22\"><title>Second &amp; last</title><description>x</description>"
            "</photoset></photosets>");
    };
    QtFlickr client(test::kTestApiKey, test::kTestSecret, service.Addresses());
    client.setToken("tok-9");
    Answers answers(client);
    // The filter maps an element name to the attributes to keep, separated by commas. An empty
    // list still keeps the element and its text, as for title.
    const int get =
        client.get("flickr.photosets.getList", {}, {{"photoset", "id,photos"}, {"title", ""}});
    // An unencoded ampersand would end the field early, so photo_id arrives whole only if the
    // client encodes its values.
    const int post = client.post("flickr.photosets.addPhoto",
                                 {{"photoset_id", "22"}, {"photo_id", "5 6&7"}}, {});
    EXPECT_EQ(get, 1);
    EXPECT_EQ(post, 2);
    // No collector is attached to this client, so its answer does not count towards the two
    // awaited below.
    QtFlickr other(test::kTestApiKey, test::kTestSecret, service.Addresses());
    EXPECT_EQ(other.get("flickr.auth.getFrob", {}, {}), 1) << "one counter per client";
    ASSERT_TRUE(answers.WaitFor(2));

    const Answer* list = answers.Of(get);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->error.code, 0) << list->error.message.toStdString();
    // Values under one key come back latest insertion first: set 22 is read last and therefore
    // stands at index 0.
    const QList<QtfEntry> sets = list->response.elements.values("photoset");
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].attributes.value("id"), "22") << "newest first";
    EXPECT_FALSE(sets[0].attributes.contains("photos"));
    EXPECT_EQ(sets[1].attributes.value("photos"), "3");
    EXPECT_EQ(list->response.elements.value("title").text, "Second & last")
        << "a single look-up gives the document's last element";
    EXPECT_EQ(sets[0].text, "") << "the text of children is not the element's own";
    EXPECT_FALSE(list->response.elements.contains("description"));

    const Answer* added = answers.Of(post);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->error.code, 0) << added->error.message.toStdString();
    const auto calls = service.Calls("flickr.photosets.addPhoto");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments.value("photo_id"), "5 6&7");
    EXPECT_EQ(calls[0].arguments.value("auth_token"), "tok-9");
}

TEST(QtFlickr, AWrongSecretIsRefusedAndTheServiceErrorArrives) {
    FakeFlickrService service;
    QtFlickr client(test::kTestApiKey, "0000000000000000", service.Addresses());
    Answers answers(client);
    client.get("flickr.auth.getFrob", {}, {{"frob", ""}});
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.list[0].error.code, 96);
    EXPECT_EQ(answers.list[0].error.message, "Invalid signature");
    EXPECT_TRUE(answers.list[0].response.elements.isEmpty());
    // The refused request is missing from the service's list, so that list cannot be used to count
    // attempts.
    EXPECT_TRUE(service.Calls().isEmpty());
}

TEST(QtFlickr, TransportErrorsNeverCarryTheKeySecretOrToken) {
    FakeFlickrService service;
    // Replacing the server's handler takes the fake service out of the path: the client gets a
    // bare 500 with an empty body and has to word the error itself.
    service.server.handler = [](const test::HttpRequest&) {
        return HttpResponse{500, "text/plain", ""};
    };
    QtFlickr client(test::kTestApiKey, test::kTestSecret, service.Addresses());
    client.setToken("secret-token-77");
    Answers answers(client);
    client.get("flickr.auth.checkToken", {}, {{"perms", ""}});
    // Nothing listens on the port of a server that is gone.
    QtfAddresses closed = service.Addresses();
    {
        // Only the address outlives this block. The server ends at the brace, before the post
        // below, so this failure happens on connecting and not in a reply.
        test::LocalHttpServer gone;
        closed.rest = gone.Url("/services/rest/");
    }
    QtFlickr refused(test::kTestApiKey, test::kTestSecret, closed);
    refused.setToken("secret-token-77");
    Answers refusedAnswers(refused);
    refused.post("flickr.photosets.create", {{"title", "x"}}, {});
    ASSERT_TRUE(answers.WaitFor(1));
    ASSERT_TRUE(refusedAnswers.WaitFor(1));
    for (const QtfError& e : {answers.list[0].error, refusedAnswers.list[0].error}) {
        // Negative codes are the client's own failures, positive ones come from the service, and 0
        // means success.
        EXPECT_LT(e.code, 0);
        EXPECT_FALSE(e.message.isEmpty());
        // The parameter name api_sig is searched for too, since finding it would show that the
        // request's address or fields had been copied into the message.
        for (const QString& secret : {test::kTestApiKey, test::kTestSecret,
                                      QStringLiteral("secret-token-77"), QStringLiteral("api_sig")})
            EXPECT_FALSE(e.message.contains(secret)) << e.message.toStdString();
    }
}

TEST(QtFlickr, RepliesAreReadIntoElementsOrAnError) {
    const QMap<QString, QString> filter{{"photoid", ""}, {"user", "username"}};
    struct Case {
        const char* body;
        int code;  // 0: read; >0: that service code; <0: any client code
        const char* photoid;
        const char* username;
    };
    // The rows fix the borders: text is trimmed, so " 42 " gives "42"; an ok reply without any
    // wanted element is still a success; a failure without an err element, a foreign root element,
    // a document cut short and an empty body all become client errors.
    const Case cases[] = {
        {"<rsp stat=\"ok\"><photoid> 42 </photoid></rsp>", 0, "42", ""},
        {"<rsp stat=\"ok\"><user nsid=\"1\" username=\"bo\"/></rsp>", 0, "", "bo"},
        {"<rsp stat=\"ok\"></rsp>", 0, "", ""},
        {"<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\"/></rsp>", 98, "", ""},
        {"<rsp stat=\"fail\"></rsp>", -1, "", ""},
        {"<html><body>Bad gateway</body></html>", -1, "", ""},
        {"<rsp stat=\"ok\"><photoid>4", -1, "", ""},
        {"", -1, "", ""},
    };
    for (const Case& c : cases) {
        QtfResponse response;
        QtfError error;
        QtFlickr::ParseReply(c.body, filter, response, error);
        SCOPED_TRACE(c.body);
        if (c.code < 0) {
            EXPECT_LT(error.code, 0);
        } else {
            EXPECT_EQ(error.code, c.code);
        }
        if (c.code != 0) {
            EXPECT_FALSE(error.message.isEmpty());
        }
        // Looking up an absent element gives an empty entry, so these checks hold for failed rows
        // too: the document cut off after "4" must not leave that "4" behind.
        EXPECT_EQ(response.elements.value("photoid").text, c.photoid);
        EXPECT_EQ(response.elements.value("user").attributes.value("username"), c.username);
    }
}

TEST(QtFlickr, TheAuthorisationAddressIsSignedOverKeyPermissionAndFrob) {
    FakeFlickrService service;
    QtFlickr client(test::kTestApiKey, test::kTestSecret, service.Addresses());
    client.setToken("not-in-the-address");
    const QUrl url = client.authorizationUrl("frob-7", "write");
    EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), service.Addresses().authorization);
    const QUrlQuery query(url);
    QMap<QString, QString> arguments;
    // Decoded fully, because the signature is computed over the plain values and not over their
    // encoded form.
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        arguments.insert(item.first, item.second);
    // The map returns its keys sorted, hence the alphabetical list. It also shows that the token
    // set above stays out of the address.
    EXPECT_EQ(arguments.keys(), (QStringList{"api_key", "api_sig", "frob", "perms"}));
    EXPECT_EQ(arguments.value("perms"), "write");
    EXPECT_EQ(arguments.value("frob"), "frob-7");
    // The signature cannot cover itself, so it is taken out before the same sum is made over the
    // remaining three arguments.
    const QString signature = arguments.take("api_sig");
    EXPECT_EQ(signature, QtFlickr::Signature(test::kTestSecret, arguments));
    EXPECT_EQ(signature.size(), 64);
}

TEST(QtFlickr, AnUploadSendsTheFileWithSignedFieldsAndReportsProgress) {
    FakeFlickrService service;
    QTemporaryDir dir;
    const QString path = dir.path() + "/photo one.jpg";
    QByteArray content(300000, '\0');
    // The values wrap at 256, for example 37 * 7 = 259 is stored as 3. Since 7 is odd, every byte
    // value occurs, including zero and line ends, which the multipart body must carry unchanged.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    {
        // The inner block closes the file, so all of its bytes are written out before the upload
        // reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QtFlickr client(test::kTestApiKey, test::kTestSecret, service.Addresses());
    client.setToken("tok-1");
    Answers answers(client);
    QSignalSpy progress(&client, &QtFlickr::uploadProgress);
    UploadRecord record{path, "", {{"tags", " \"Pigmora\""}, {"is_public", "1"}}};
    const int id = client.upload(record, {{"photoid", ""}});
    // A file that cannot be read still gets a number and is answered through the same signal, so
    // two answers are awaited although the service sees one upload.
    const int missing = client.upload(UploadRecord{dir.path() + "/none.jpg", "", {}}, {});
    EXPECT_EQ(missing, id + 1);
    ASSERT_TRUE(answers.WaitFor(2));
    const Answer* done = answers.Of(id);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->error.code, 0) << done->error.message.toStdString();
    EXPECT_EQ(done->response.elements.value("photoid").text, "1001");
    const auto uploads = service.Calls("upload");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].fileContent, content);
    EXPECT_EQ(uploads[0].arguments.value("tags"), " \"Pigmora\"");
    EXPECT_EQ(uploads[0].arguments.value("auth_token"), "tok-1");
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    const Answer* failed = answers.Of(missing);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->error.code, 0);
    EXPECT_TRUE(failed->error.message.contains("none.jpg"));
}

TEST(QtFlickr, AnAbortedRequestIsNeverAnswered) {
    FakeFlickrService service;
    service.methods["flickr.auth.getFrob"] = [](const test::ServiceCall&) {
        HttpResponse r = FakeFlickrService::Ok("<frob>f</frob>");
        r.hold = true;
        return r;
    };
    QtFlickr client(test::kTestApiKey, test::kTestSecret, service.Addresses());
    Answers answers(client);
    const int dropped = client.get("flickr.auth.getFrob", {}, {{"frob", ""}});
    // Waits until the service holds the request, so that the abort meets one truly under way and
    // not one still to be sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.server.HeldCount() == 1; }, 10000));
    client.abort(dropped);
    // A number that was never given out must be ignored without disturbing other requests.
    client.abort(12345);
    service.server.ReleaseHeld();
    // The later request marks a point by which the dropped one could have answered. Only its
    // number is checked, so an error answer would serve as well.
    const int next = client.get("flickr.auth.checkToken", {}, {{"perms", ""}});
    ASSERT_TRUE(answers.WaitFor(1));
    // Leaves a stray answer a little more time to arrive before the count is taken.
    QTest::qWait(50);
    ASSERT_EQ(answers.list.size(), 1);
    EXPECT_EQ(answers.list[0].id, next);
}

}  // namespace
}  // namespace pigmora
