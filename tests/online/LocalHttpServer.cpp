/*
 * Collects the bytes of each connection until one whole request is there, parses it, records it
 * and asks `handler` for the response. That response goes out at once, after a delay, or when
 * ReleaseHeld is called, and the connection is closed after it. Everything is driven by Qt signals
 * and timers, so the server's thread must run its event loop; a client that blocks that thread
 * waits in vain.
 */
#include "LocalHttpServer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace pigmora::test {

namespace {

// The '+' is replaced before decoding, so a real plus sent as %2B survives: "a+b%2Bc" becomes "a
// b+c". A name that occurs again replaces the earlier value.
void AddQuery(QMap<QString, QString>& fields, const QByteArray& encoded) {
    // Form bodies may spell blanks as '+'; the client spells them %20.
    QByteArray text = encoded;
    text.replace('+', "%20");
    const QUrlQuery query(QString::fromUtf8(text));
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        fields.insert(item.first, item.second);
}

// Each part lies between two separators, and the one followed by "--" ends the body. A part with
// no separator after it is dropped.
void AddMultipart(HttpRequest& request, const QByteArray& body, const QByteArray& boundary) {
    const QByteArray separator = "--" + boundary;
    qsizetype at = body.indexOf(separator);
    while (at >= 0) {
        const qsizetype start = at + separator.size();
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf(separator, start);
        if (next < 0)
            break;
        QByteArray part = body.mid(start, next - start);
        // One line break on each side belongs to the separators. Just that one is removed, so a
        // file that itself ends in a line break keeps it.
        if (part.startsWith("\r\n"))
            part.remove(0, 2);
        if (part.endsWith("\r\n"))
            part.chop(2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QByteArray headers = part.left(split);
        const QByteArray content = part.mid(split + 4);
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        const QString h = QString::fromUtf8(headers);
        // The file name is tested first because nameRe also matches inside filename="...". A file
        // part fills fileName and fileContent and adds no entry to the fields.
        const auto file = fileRe.match(h);
        if (file.hasMatch()) {
            request.fileName = file.captured(1);
            request.fileContent = content;
        } else {
            const auto name = nameRe.match(h);
            if (name.hasMatch())
                request.fields.insert(name.captured(1), QString::fromUtf8(content));
        }
        at = next;
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system pick a free port, which Url reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Buffers are keyed by socket address; a leftover entry could be picked up by a
                // later socket at the same address.
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::Url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LocalHttpServer::Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    qsizetype length = 0;
    HttpRequest request;
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
    }
    // With the headers ending at 100 and a length of 50, 154 bytes are needed. Until then the data
    // stays in the buffer for the next readyRead; without a Content-Length the request ends with
    // its headers.
    if (buffer.size() < end + 4 + length)
        return;
    const QByteArray body = buffer.mid(end + 4, length);
    // Done before Answer, which closes the socket: the disconnected handler removes the entry that
    // `buffer` refers to.
    buffer.clear();
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.verb = first.value(0);
    const QUrl target(QString::fromUtf8(first.value(1)));
    request.path = target.path();
    // The query goes in first, so a form field of the same name in the body wins.
    AddQuery(request.fields, target.query(QUrl::FullyEncoded).toUtf8());
    if (request.contentType.startsWith("application/x-www-form-urlencoded")) {
        AddQuery(request.fields, body);
    } else if (request.contentType.startsWith("multipart/form-data")) {
        const qsizetype b = request.contentType.indexOf("boundary=");
        QByteArray boundary = request.contentType.mid(b + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        AddMultipart(request, body, boundary);
    }
    requests.append(request);
    Answer(socket, request);
}

void LocalHttpServer::Answer(QTcpSocket* socket, const HttpRequest& request) {
    HttpResponse response = handler ? handler(request) : HttpResponse{404, "text/plain", "", 0};
    // Holding takes precedence over a delay.
    if (response.hold) {
        held_.append({socket, response});
    } else if (response.delayMs > 0) {
        // Becomes null if the socket is deleted during the delay, and the answer is then dropped.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [guard, response] {
            if (guard)
                Write(guard, response);
        });
    } else {
        Write(socket, response);
    }
}

void LocalHttpServer::ReleaseHeld() {
    // The list is emptied before writing, so an answer held meanwhile waits for the next call.
    const auto held = held_;
    held_.clear();
    for (const auto& [socket, response] : held) {
        if (socket)
            Write(socket, response);
    }
}

void LocalHttpServer::Write(QTcpSocket* socket, const HttpResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    // Closes only after the bytes still queued have been written.
    socket->disconnectFromHost();
}

}  // namespace pigmora::test
