// The photo-sharing service as the tests script it, on 127.0.0.1: the REST methods the upload
// dialog calls, the upload and the authorisation page. Every request must carry the test key
// and a valid signature, else it is refused as the service would. Each method has a default
// answer (a signed-in writer who belongs to the group, no photosets, photo ids 1001, 1002 ...)
// that a test replaces; calls are recorded in order.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "LocalHttpServer.h"
#include "online/QtFlickr.h"

namespace pigmora::test {

inline const QString kTestApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kTestSecret = QStringLiteral("fedcba9876543210");
inline const QString kTestGroup = QStringLiteral("12345@N00");

struct ServiceCall {
    QString method;  // "upload" for an upload
    QMap<QString, QString> arguments;
    QByteArray fileContent;
};

class FakeFlickrService {
public:
    using Method = std::function<HttpResponse(const ServiceCall&)>;

    FakeFlickrService();

    QtfAddresses Addresses() const;
    // The maker's configuration keys of the service, pointed at this one.
    QMap<QString, QString> MakerValues() const;
    QUrl PageUrl(const QString& path) const { return server.Url(path); }
    // The calls of one method (all calls when empty), in order.
    QList<ServiceCall> Calls(const QString& method = QString()) const;
    QStringList Methods() const;

    static HttpResponse Ok(const QString& inner = QString());
    static HttpResponse Fail(int code, const QString& message);

    QMap<QString, Method> methods;
    LocalHttpServer server;
    int nextPhotoId = 1001;

private:
    HttpResponse Serve(const HttpRequest& request);
    QList<ServiceCall> calls_;
};

}  // namespace pigmora::test
