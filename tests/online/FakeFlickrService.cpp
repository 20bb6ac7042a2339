/*
 * Serve turns each parsed HTTP request into a named call, checks its key and then its signature,
 * records it and lets the matching entry of `methods` answer. The constructor fills that table and
 * installs Serve as the server's handler; entries are looked up per request, so a test can replace
 * one at any time. Refused requests are not recorded, but a correctly signed call to an unknown
 * method is, even though it gets error 112.
 */
#include "FakeFlickrService.h"

namespace pigmora::test {

FakeFlickrService::FakeFlickrService() {
    methods["flickr.auth.checkToken"] = [](const ServiceCall&) {
        return Ok(
            "<auth><token>tok-1</token><perms>write</perms>"
            "<user nsid=\"9@N01\" username=\"ann\"/></auth>");
    };
    methods["flickr.auth.getFrob"] = [](const ServiceCall&) { return Ok("<frob>frob-1</frob>"); };
    methods["flickr.auth.getToken"] = [](const ServiceCall&) {
        return Ok(
            "<auth><token>tok-1</token><perms>write</perms>"
            "<user nsid=\"9@N01\" username=\"ann\" fullname=\"Ann A\"/></auth>");
    };
    methods["flickr.photosets.getList"] = [](const ServiceCall&) {
        return Ok("<photosets></photosets>");
    };
    methods["flickr.groups.pools.getGroups"] = [](const ServiceCall&) {
        // The same group id that MakerValues hands out, so the configured group is found among the
        // user's groups.
        return Ok("<groups><group nsid=\"" + kTestGroup + "\" name=\"Ours\"/></groups>");
    };
    // Counts up per upload, 1001 and then 1002. The lambda holds `this`, so the object has to stay
    // where it was built; an entry put in its place no longer advances the counter.
    methods["upload"] = [this](const ServiceCall&) {
        return Ok("<photoid>" + QString::number(nextPhotoId++) + "</photoid>");
    };
    methods["flickr.photosets.create"] = [](const ServiceCall&) {
        return Ok("<photoset id=\"777\" url=\"http://x/\"/>");
    };
    methods["flickr.photosets.addPhoto"] = [](const ServiceCall&) { return Ok(); };
    methods["flickr.groups.pools.add"] = [](const ServiceCall&) { return Ok(); };
    server.handler = [this](const HttpRequest& request) { return Serve(request); };
}

QtfAddresses FakeFlickrService::Addresses() const {
    return QtfAddresses{server.Url("/services/rest/"), server.Url("/services/upload/"),
                        server.Url("/services/auth/")};
}

QMap<QString, QString> FakeFlickrService::MakerValues() const {
    // An empty path gives scheme, host and port without a closing slash, which is why the pages
    // below begin with one. "{group}" is passed on literally.
    const QString pages = server.Url("").toString();
    return {{"PhotoSharing/ApiKey", kTestApiKey},
            {"PhotoSharing/SharedSecret", kTestSecret},
            {"PhotoSharing/GroupId", kTestGroup},
            {"PhotoSharing/RestUrl", Addresses().rest.toString()},
            {"PhotoSharing/UploadUrl", Addresses().upload.toString()},
            {"PhotoSharing/AuthUrl", Addresses().authorization.toString()},
            {"PhotoSharing/GroupPage", pages + "/groups/{group}/"},
            {"PhotoSharing/GroupPoolPage", pages + "/groups/{group}/pool/"},
            {"PhotoSharing/HomePage", pages + "/photos/"}};
}

// `inner` goes in unescaped, so the caller must supply well-formed XML.
HttpResponse FakeFlickrService::Ok(const QString& inner) {
    HttpResponse r;
    r.body =
        ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n" + inner + "\n</rsp>\n")
            .toUtf8();
    return r;
}

// The message sits inside a quoted attribute and is escaped for it: the quotes in Method "x" not
// found become &quot;.
HttpResponse FakeFlickrService::Fail(int code, const QString& message) {
    HttpResponse r;
    r.body = ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n<err code=\"" +
              QString::number(code) + "\" msg=\"" + message.toHtmlEscaped() + "\" />\n</rsp>\n")
                 .toUtf8();
    return r;
}

HttpResponse FakeFlickrService::Serve(const HttpRequest& request) {
    // The authorisation page is answered before the key and signature checks and is not recorded
    // as a call.
    if (request.path == "/services/auth/") {
        HttpResponse page;
        page.contentType = "text/html";
        page.body = "<html><body>Authorise?</body></html>";
        return page;
    }
    ServiceCall call;
    call.arguments = request.fields;
    call.fileContent = request.fileContent;
    if (request.path == "/services/upload/")
        call.method = "upload";
    else if (request.path == "/services/rest/")
        call.method = call.arguments.value("method");
    else
        return HttpResponse{404, "text/plain", "not here"};
    // The signature covers every argument except itself, so api_sig is taken out of a copy; the
    // recorded call keeps it. The file content of an upload is not part of what is signed.
    QMap<QString, QString> signedPart = call.arguments;
    const QString signature = signedPart.take("api_sig");
    if (call.arguments.value("api_key") != kTestApiKey)
        return Fail(100, "Invalid API Key (Key not found)");
    if (signature != QtFlickr::Signature(kTestSecret, signedPart))
        return Fail(96, "Invalid signature");
    calls_.append(call);
    const auto method = methods.find(call.method);
    if (method == methods.end())
        return Fail(112, "Method \"" + call.method + "\" not found");
    return method.value()(call);
}

QList<ServiceCall> FakeFlickrService::Calls(const QString& method) const {
    QList<ServiceCall> out;
    for (const ServiceCall& c : calls_) {
        if (method.isEmpty() || c.method == method)
            out.append(c);
    }
    return out;
}

// Repeats are kept, so a test can compare the whole sequence of calls, two uploads showing as two
// entries.
QStringList FakeFlickrService::Methods() const {
    QStringList out;
    for (const ServiceCall& c : calls_)
        out.append(c.method);
    return out;
}

}  // namespace pigmora::test
