// Our client of the photo-sharing service's REST, authorisation and upload interface, over
// QNetworkAccessManager. Every call returns at once with a request number (1, 2, 3 ... per
// client, shared by all kinds of request); its answer arrives later as requestFinished with
// that number, carrying the kept elements of the reply or an error. No number is reused.
//
// Every request is signed: api_sig is the lowercase hex HMAC-SHA256, keyed by the shared
// secret, of the request's arguments sorted by name, each name followed by its value. The
// application key, the secret and the token never reach a log or an error message: transport
// messages are stripped of the request's address and of those values.
//
// A request that gets no answer, or whose transfer makes no progress, for timeout() ms
// (30000 unless set) is given up and answered with a transport error that says so.
//
// A reply filter maps the element names to keep to a comma-separated list of the attributes to
// read from each (empty: the text only). GUI thread only; answers come through the event loop.
#pragma once

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace pigmora {

// One kept element: its own text (trimmed; the text of child elements is not part of it) and
// the attributes the filter asked for that the element carries.
struct QtfEntry {
    QString text;
    QMap<QString, QString> attributes;
};

// The kept elements by name. The entries of one name are listed newest first (reverse
// document order), so value(name) is the last such element of the document.
struct QtfResponse {
    QMultiMap<QString, QtfEntry> elements;
};

// code 0 on success. Service failures carry the service's code and message; transport
// failures a negative code and a message without the request's address.
struct QtfError {
    int code = 0;
    QString message;
};

// The argument of an upload: the file to send, the photo to replace (empty: a new photo) and
// the further upload arguments (tags, visibility flags).
struct UploadRecord {
    QString file;
    QString replacePhotoId;
    QMap<QString, QString> arguments;
};

// Where the service answers; tests point all three at 127.0.0.1.
struct QtfAddresses {
    QUrl rest;
    QUrl upload;
    QUrl authorization;
};

class QtFlickr : public QObject {
    Q_OBJECT

public:
    QtFlickr(const QString& apiKey, const QString& sharedSecret, const QtfAddresses& addresses,
             QObject* parent = nullptr);
    ~QtFlickr() override;

    static constexpr int kDefaultTimeoutMs = 30000;

    // Added as auth_token to every later request; empty sends none.
    void setToken(const QString& token);
    // For the requests made from now on (tests shorten it).
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeout() const { return timeoutMs_; }

    int get(const QString& method, const QMap<QString, QString>& arguments,
            const QMap<QString, QString>& filter, void* userData = nullptr);
    int post(const QString& method, const QMap<QString, QString>& arguments,
             const QMap<QString, QString>& filter, void* userData = nullptr);
    // A file that cannot be read is answered (from the event loop) with an error.
    int upload(const UploadRecord& record, const QMap<QString, QString>& filter,
               void* userData = nullptr);
    // The service's authorisation page for a frob and a permission ("read", "write" ...).
    QUrl authorizationUrl(const QString& frob, const QString& permission) const;
    // Drops the request: its answer is never delivered. Unknown numbers are ignored.
    void abort(int requestId);

    // api_sig of a set of arguments, for the fake service of the tests too.
    static QString Signature(const QString& sharedSecret, const QMap<QString, QString>& arguments);
    // Reads a reply document; public so that the parsing is tested on its own.
    static void ParseReply(const QByteArray& body, const QMap<QString, QString>& filter,
                           QtfResponse& response, QtfError& error);

signals:
    void requestFinished(int requestId, QtfResponse response, QtfError error, void* userData);
    // The percentage sent of the upload in flight.
    void uploadProgress(int percent);

private:
    struct Pending {
        int id = 0;
        QMap<QString, QString> filter;
        void* userData = nullptr;
    };

    QMap<QString, QString> Signed(QMap<QString, QString> arguments) const;
    int Track(QNetworkReply* reply, const QMap<QString, QString>& filter, void* userData);
    QNetworkRequest Request(const QUrl& url) const;
    void Finished(QNetworkReply* reply);
    QString Redacted(QString message, const QUrl& address) const;

    QString apiKey_;
    QString sharedSecret_;
    QString token_;
    QtfAddresses addresses_;
    QNetworkAccessManager* network_;
    QHash<QNetworkReply*, Pending> pending_;
    int lastRequestId_ = 0;
    int timeoutMs_ = kDefaultTimeoutMs;
};

}  // namespace pigmora

Q_DECLARE_METATYPE(pigmora::QtfResponse)
Q_DECLARE_METATYPE(pigmora::QtfError)
