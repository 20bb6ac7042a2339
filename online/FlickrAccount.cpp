/*
 * Stores an account as two text lines, "token=" and "username=", with percent-encoded values.
 * Write() fills a temporary file that replaces the old one on commit, Read() decodes the lines
 * again, and AdoptFromPreferences() uses both to move an account out of QSettings.
 */
#include "online/FlickrAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "platform/AppFolders.h"

namespace pigmora {

namespace {

const QByteArray kTokenField = "token=";
const QByteArray kUserField = "username=";

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

QString FlickrAccount::Path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
           CompanyName() + "/" + ProductNameAndVersion() + "/photo-sharing-account";
}

FlickrAccount FlickrAccount::Read() {
    FlickrAccount account;
    QFile file(Path());
    if (!file.open(QIODevice::ReadOnly))
        return account;
    // Splitting at line ends works because Write() encodes them inside values: a line break
    // becomes %0A and a percent sign %25. Lines of another form are skipped.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(kTokenField))
            account.token = QUrl::fromPercentEncoding(line.mid(kTokenField.size()));
        else if (line.startsWith(kUserField))
            account.username = QUrl::fromPercentEncoding(line.mid(kUserField.size()));
    }
    return account;
}

bool FlickrAccount::Write(const FlickrAccount& account) {
    const QString path = Path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only before a byte is written: the temporary file is what gets renamed into place.
    if (!file.setPermissions(kOwnerOnly)) {
        file.cancelWriting();
        return false;
    }
    file.write(kTokenField + QUrl::toPercentEncoding(account.token) + '\n');
    file.write(kUserField + QUrl::toPercentEncoding(account.username) + '\n');
    // commit() returns false if an earlier write() failed, so the writes need no test of their
    // own.
    return file.commit();
}

void FlickrAccount::Remove() {
    QFile::remove(Path());
}

void FlickrAccount::AdoptFromPreferences() {
    QSettings settings;
    settings.beginGroup(QStringLiteral("Flickr"));
    if (!settings.contains(QStringLiteral("token")) &&
        !settings.contains(QStringLiteral("username")))
        return;
    const FlickrAccount old{settings.value(QStringLiteral("token")).toString(),
                            settings.value(QStringLiteral("username")).toString()};
    // A token already in the file wins, and a user name without a token is not carried over; in
    // both cases the preferences are just cleared. Removal comes after Write(), so an interruption
    // between them leaves two copies, and the next call clears the old one.
    if (Read().token.isEmpty() && !old.token.isEmpty() && !Write(old))
        return;  // keep the only copy rather than lose the sign-in
    settings.remove(QStringLiteral("token"));
    settings.remove(QStringLiteral("username"));
}

}  // namespace pigmora
