// The maker's own constants: its web domain, the news feed, web log and help addresses, and
// the photo-sharing service's key, shared secret and group. They belong to the deployment,
// not to the code, so they are read from the INI file "Maker.ini" installed in the common
// application data folder of the product (the "AppData" search path):
//
//   [Web]          Domain, NewsFeed, Blog, Help
//   [PhotoSharing] ApiKey (32 lowercase hex digits), SharedSecret (16), GroupId,
//                  RestUrl, UploadUrl, AuthUrl (the service's REST, upload and authorisation
//                  addresses), GroupPage, GroupPoolPage (the group's pages; "{group}" in them
//                  stands for GroupId), HomePage (where the user sees the photos)
//   [About]        Copyright (the legal notice of the about box)
//
// A missing file or key gives an empty value; a key or secret of the wrong form is treated
// as missing. The key and the secret are never written to any log or message. Read once per
// process on first use; GUI thread.
#pragma once

#include <QString>

namespace pigmora {

struct MakerConfiguration {
    QString domain;
    QString newsFeedUrl;
    QString blogUrl;
    QString helpUrl;
    QString apiKey;
    QString sharedSecret;
    QString groupId;
    QString restUrl;
    QString uploadUrl;
    QString authUrl;
    QString groupPageUrl;
    QString groupPoolPageUrl;
    QString homePageUrl;
    QString copyright;

    // Reads the file; every value empty when it cannot be read.
    static MakerConfiguration ReadFrom(const QString& path);
    // The file of the running installation, read on first use.
    static const MakerConfiguration& Installed();
    // <common application data>/Corvane/Pigmora 3/Maker.ini
    static QString InstalledPath();
    // Forgets what was read, so the next Installed() reads again (tests).
    static void ResetForTests();
};

}  // namespace pigmora
