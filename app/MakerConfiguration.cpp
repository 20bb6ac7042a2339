/*
 * Reads the maker's constants from an INI file into a plain struct of strings and keeps the
 * installed copy for the life of the process. ReadFrom does the parsing for whatever path it is
 * given; Installed() calls it once with the installed path and then hands out the cached result.
 */
#include "app/MakerConfiguration.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <optional>

#include "platform/AppFolders.h"

namespace pigmora {

namespace {

// The optional tells "not read yet" from "read, but everything empty".
std::optional<MakerConfiguration>& Cache() {
    static std::optional<MakerConfiguration> cache;
    return cache;
}

// Checks length and digits together and gives an empty string on failure; upper-case digits fail
// too, so "00FF" is refused for length 4 and "00ff" is kept.
QString HexOfLength(const QString& value, int length) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    return value.size() == length && hex.match(value).hasMatch() ? value : QString();
}

}  // namespace

MakerConfiguration MakerConfiguration::ReadFrom(const QString& path) {
    MakerConfiguration c;
    if (!QFileInfo(path).isFile())
        return c;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return c;
    c.domain = file.value(QStringLiteral("Web/Domain")).toString().trimmed();
    c.newsFeedUrl = file.value(QStringLiteral("Web/NewsFeed")).toString().trimmed();
    c.blogUrl = file.value(QStringLiteral("Web/Blog")).toString().trimmed();
    c.helpUrl = file.value(QStringLiteral("Web/Help")).toString().trimmed();
    c.apiKey =
        HexOfLength(file.value(QStringLiteral("PhotoSharing/ApiKey")).toString().trimmed(), 32);
    c.sharedSecret = HexOfLength(
        file.value(QStringLiteral("PhotoSharing/SharedSecret")).toString().trimmed(), 16);
    c.groupId = file.value(QStringLiteral("PhotoSharing/GroupId")).toString().trimmed();
    // Uses c.groupId, so the group must be read before the first call. With the group "g7",
    // "groups/{group}/pool" becomes "groups/g7/pool".
    const auto page = [&](const char* key) {
        QString url =
            file.value(QLatin1String("PhotoSharing/") + QLatin1String(key)).toString().trimmed();
        return url.replace(QLatin1String("{group}"), c.groupId);
    };
    c.restUrl = page("RestUrl");
    c.uploadUrl = page("UploadUrl");
    c.authUrl = page("AuthUrl");
    c.groupPageUrl = page("GroupPage");
    c.groupPoolPageUrl = page("GroupPoolPage");
    c.homePageUrl = page("HomePage");
    c.copyright = file.value(QStringLiteral("About/Copyright")).toString().trimmed();
    return c;
}

QString MakerConfiguration::InstalledPath() {
    return CommonAppDataFolder() + "/" + CompanyName() + "/" + ProductNameAndVersion() +
           "/Maker.ini";
}

const MakerConfiguration& MakerConfiguration::Installed() {
    auto& cache = Cache();
    // A missing file fills the cache as well, with empty values, so it is not looked for again.
    if (!cache)
        cache = ReadFrom(InstalledPath());
    return *cache;
}

// Ends the life of the object that Installed() returned a reference to; such a reference must not
// be used after this.
void MakerConfiguration::ResetForTests() {
    Cache().reset();
}

}  // namespace pigmora
