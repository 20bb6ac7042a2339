// A small HTTP/1.1 server on 127.0.0.1 for the online tests: it reads each request (query,
// url-encoded or multipart form), hands it to the test's handler and writes the answer, at
// once, after a delay, or when the test releases it. One request per connection.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

namespace pigmora::test {

struct HttpRequest {
    QByteArray verb;
    QString path;
    QMap<QString, QString> fields;  // query, url-encoded body and multipart fields together
    QString fileName;               // of a multipart file part
    QByteArray fileContent;
    QByteArray contentType;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    int delayMs = 0;
    bool hold = false;  // written only by ReleaseHeld
};

class LocalHttpServer : public QObject {
    Q_OBJECT

public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    QUrl Url(const QString& path) const;
    // Writes every held answer.
    void ReleaseHeld();
    int HeldCount() const { return int(held_.size()); }

    std::function<HttpResponse(const HttpRequest&)> handler;
    QList<HttpRequest> requests;

private:
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const HttpRequest& request);
    static void Write(QTcpSocket* socket, const HttpResponse& response);

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QPair<QPointer<QTcpSocket>, HttpResponse>> held_;
};

}  // namespace pigmora::test
