/*
 * Sends signed calls and photo uploads to a web service and reports the outcome through
 * requestFinished. get(), post() and upload() complete their arguments with Signed(), start a
 * network reply and hand it to Track(), which files it in pending_ under a new id. When the reply
 * ends, Finished() takes it out of pending_, sorts transport failures from answers, and lets
 * ParseReply() pull the elements named by the caller's filter out of the XML. abort() and the
 * destructor disconnect a reply before cancelling it, so a dropped request reports nothing.
 */
#include "online/QtFlickr.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <vector>

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("QtFlickr", text);
}

// Codes of the answers that never reached the service or could not be read.
constexpr int kTransportError = -1;
constexpr int kUnreadableReply = -2;
constexpr int kUnreadableFile = -3;

// Names and values are encoded here first because QUrlQuery leaves characters such as "+" alone,
// and a form decoder reads "+" as a space: "a+b" goes out as "a%2Bb".
QUrlQuery AsQuery(const QMap<QString, QString>& arguments) {
    QUrlQuery query;
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                           QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    return query;
}

QHttpPart FormField(const QString& name, const QString& value) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

}  // namespace

QtFlickr::QtFlickr(const QString& apiKey, const QString& sharedSecret,
                   const QtfAddresses& addresses, QObject* parent)
    : QObject(parent),
      apiKey_(apiKey),
      sharedSecret_(sharedSecret),
      addresses_(addresses),
      network_(new QNetworkAccessManager(this)) {
    qRegisterMetaType<QtfResponse>();
    qRegisterMetaType<QtfError>();
}

QtFlickr::~QtFlickr() {
    // The manager deletes its replies after this body; none may report to a half-gone client.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // abort() emits finished(); if still connected, Finished() would erase from pending_
        // during this loop.
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
    }
}

void QtFlickr::setToken(const QString& token) {
    token_ = token;
}

// An HMAC-SHA256 keyed with the shared secret, over names and values joined without separators:
// b=2 and a=1 are hashed as "a1b2". Values are hashed before any percent-encoding, and the result
// is 64 lowercase hex digits.
QString QtFlickr::Signature(const QString& sharedSecret, const QMap<QString, QString>& arguments) {
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, sharedSecret.toUtf8());
    // QMap iterates in name order, which is the order the service signs in.
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        code.addData(it.key().toUtf8());
        code.addData(it.value().toUtf8());
    }
    return QString::fromLatin1(code.result().toHex());
}

// Works on its own copy. The caller's entries for the key, the token (when one is set) and the
// signature are replaced; the signature comes last because it must cover the other arguments, the
// method name included, but not itself.
QMap<QString, QString> QtFlickr::Signed(QMap<QString, QString> arguments) const {
    arguments.insert(QStringLiteral("api_key"), apiKey_);
    if (!token_.isEmpty())
        arguments.insert(QStringLiteral("auth_token"), token_);
    arguments.remove(QStringLiteral("api_sig"));
    arguments.insert(QStringLiteral("api_sig"), Signature(sharedSecret_, arguments));
    return arguments;
}

int QtFlickr::get(const QString& method, const QMap<QString, QString>& arguments,
                  const QMap<QString, QString>& filter, void* userData) {
    QMap<QString, QString> all = arguments;
    all.insert(QStringLiteral("method"), method);
    QUrl url = addresses_.rest;
    url.setQuery(AsQuery(Signed(all)));
    return Track(network_->get(Request(url)), filter, userData);
}

int QtFlickr::post(const QString& method, const QMap<QString, QString>& arguments,
                   const QMap<QString, QString>& filter, void* userData) {
    QMap<QString, QString> all = arguments;
    all.insert(QStringLiteral("method"), method);
    QNetworkRequest request = Request(addresses_.rest);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = AsQuery(Signed(all)).toString(QUrl::FullyEncoded).toUtf8();
    return Track(network_->post(request, body), filter, userData);
}

int QtFlickr::upload(const UploadRecord& record, const QMap<QString, QString>& filter,
                     void* userData) {
    auto file = std::make_unique<QFile>(record.file);
    if (!file->open(QIODevice::ReadOnly)) {
        const int id = ++lastRequestId_;
        const QtfError error{kUnreadableFile,
                             Tr("Unable to read '%1'.").arg(QFileInfo(record.file).fileName())};
        // Reported from the event loop, so the caller has the id before the signal comes. With
        // `this` as context the call is dropped if the client is destroyed first.
        QTimer::singleShot(0, this, [this, id, error, userData] {
            emit requestFinished(id, QtfResponse(), error, userData);
        });
        return id;
    }
    QMap<QString, QString> arguments = record.arguments;
    if (!record.replacePhotoId.isEmpty())
        arguments.insert(QStringLiteral("photo_id"), record.replacePhotoId);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const QMap<QString, QString> all = Signed(arguments);
    for (auto it = all.begin(); it != all.end(); ++it)
        form->append(FormField(it.key(), it.value()));
    QHttpPart photo;
    photo.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    photo.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"photo\"; filename=\"%1\"")
                        .arg(QFileInfo(record.file).fileName()));
    photo.setBodyDevice(file.get());
    // setBodyDevice() does not take the file over, yet it must stay open while the upload runs.
    // The file belongs to the form and the form to the reply, so deleting the reply frees all
    // three.
    file.release()->setParent(form);
    form->append(photo);
    QNetworkReply* reply = network_->post(Request(addresses_.upload), form);
    form->setParent(reply);
    // Qt gives a total of -1 when the size is unknown; the test also keeps a 0 out of the
    // division. 512 of 2048 bytes reports 25.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0)
            emit uploadProgress(int(sent * 100 / total));
    });
    return Track(reply, filter, userData);
}

// Signs these three arguments directly and not through Signed(), which would add a token already
// held.
QUrl QtFlickr::authorizationUrl(const QString& frob, const QString& permission) const {
    QMap<QString, QString> arguments{{QStringLiteral("api_key"), apiKey_},
                                     {QStringLiteral("perms"), permission},
                                     {QStringLiteral("frob"), frob}};
    arguments.insert(QStringLiteral("api_sig"), Signature(sharedSecret_, arguments));
    QUrl url = addresses_.authorization;
    url.setQuery(AsQuery(arguments));
    return url;
}

void QtFlickr::abort(int requestId) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it.value().id != requestId)
            continue;
        // Taken before the erase, which invalidates the iterator. Finished() no longer runs for
        // this reply, so it is deleted here; an unknown id does nothing.
        QNetworkReply* reply = it.key();
        pending_.erase(it);
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        return;
    }
}

// The limit counts time in which no bytes move, not the whole transfer, so a long upload that
// keeps going is not cut off.
QNetworkRequest QtFlickr::Request(const QUrl& url) const {
    QNetworkRequest request(url);
    // A server that accepts and then says nothing must not keep the user waiting for ever.
    request.setTransferTimeout(timeoutMs_);
    return request;
}

int QtFlickr::Track(QNetworkReply* reply, const QMap<QString, QString>& filter, void* userData) {
    const int id = ++lastRequestId_;
    pending_.insert(reply, Pending{id, filter, userData});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
    return id;
}

QString QtFlickr::Redacted(QString message, const QUrl& address) const {
    // Qt names the whole address, query and all, in some of its transport messages.
    const QUrl bare = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // The address is replaced before the single secrets: with a secret inside it already blanked,
    // the text would no longer match. Both spellings are tried, encoded and readable.
    message.replace(address.toString(QUrl::FullyEncoded), bare.toString());
    message.replace(address.toString(), bare.toString());
    for (const QString& secret : {apiKey_, sharedSecret_, token_}) {
        if (!secret.isEmpty())
            message.replace(secret, QStringLiteral("…"));
    }
    return message;
}

void QtFlickr::Finished(QNetworkReply* reply) {
    const auto it = pending_.find(reply);
    if (it == pending_.end())
        return;
    // Copied and erased before the signal goes out, so a slot that calls abort() or starts a
    // request finds pending_ up to date.
    const Pending pending = it.value();
    pending_.erase(it);
    reply->deleteLater();
    QtfResponse response;
    QtfError error;
    const QByteArray body = reply->readAll();
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        // Requests dropped by abort() never get here: only the time-out cancels a reply.
        error = QtfError{kTransportError, Tr("The server did not answer in time.")};
    } else if (reply->error() != QNetworkReply::NoError && body.isEmpty()) {
        error = QtfError{kTransportError, Redacted(reply->errorString(), reply->url())};
    } else {
        // An HTTP error status that came with a body lands here as well, as the body may hold the
        // service's own error.
        ParseReply(body, pending.filter, response, error);
    }
    emit requestFinished(pending.id, response, error, pending.userData);
}

// Keeps a stack of the open elements, one entry per start tag whether filtered or not, so that an
// end tag pops its own. The filter maps an element name to a comma-separated attribute list:
// "photo" with "id, title" keeps those two attributes, where present, and the element's text.
// Elements are stored at their end tags, inner ones before outer ones.
void QtFlickr::ParseReply(const QByteArray& body, const QMap<QString, QString>& filter,
                          QtfResponse& response, QtfError& error) {
    response = QtfResponse();
    error = QtfError();
    QXmlStreamReader xml(body);
    struct Open {
        QString name;
        bool kept = false;
        QtfEntry entry;
    };
    std::vector<Open> open;
    bool sawRoot = false;
    bool ok = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (!sawRoot) {
                sawRoot = true;
                // The first element decides for the whole answer: unless it is "rsp" with a stat
                // of "ok", no element is stored.
                ok = name == QLatin1String("rsp") &&
                     xml.attributes().value(QLatin1String("stat")) == QLatin1String("ok");
            }
            if (name == QLatin1String("err") && !ok) {
                error.code = xml.attributes().value(QLatin1String("code")).toInt();
                error.message = xml.attributes().value(QLatin1String("msg")).toString();
            }
            Open element{name, filter.contains(name), {}};
            if (element.kept) {
                for (const QString& attribute :
                     filter.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString a = attribute.trimmed();
                    if (xml.attributes().hasAttribute(a))
                        element.entry.attributes.insert(a, xml.attributes().value(a).toString());
                }
            }
            open.push_back(std::move(element));
        } else if (xml.isCharacters() && !open.empty() && open.back().kept) {
            // Text goes to the innermost open element and may come in several pieces, hence the
            // append.
            open.back().entry.text += xml.text();
        } else if (xml.isEndElement() && !open.empty()) {
            Open element = std::move(open.back());
            open.pop_back();
            if (element.kept && ok) {
                element.entry.text = element.entry.text.trimmed();
                response.elements.insert(element.name, element.entry);
            }
        }
    }
    if (!sawRoot || xml.hasError()) {
        // An error halfway discards the elements already gathered, so a cut-off answer does not
        // pass for a complete one.
        response = QtfResponse();
        error = QtfError{kUnreadableReply, Tr("The service's answer could not be read.")};
    } else if (!ok && error.code == 0) {
        // Reached with no "err" element, or with a code that is missing or not a number, which
        // toInt() turns into 0; a message that was given is kept.
        error.code = kUnreadableReply;
        if (error.message.isEmpty())
            error.message = Tr("The service refused the request.");
    }
}

}  // namespace pigmora
