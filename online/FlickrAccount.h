// The signed-in account of the photo-sharing service: its token and user name. They live in a
// file of their own that only the user can read (0600, replaced atomically) in the user's
// config folder, not in the shared preferences, because the token lets anyone upload in the
// user's name. Earlier versions kept both in the preferences group "Flickr"; Adopt moves them
// here and removes them there. GUI thread.
#pragma once

#include <QString>

namespace pigmora {

struct FlickrAccount {
    QString token;
    QString username;

    // <XDG config home>/Corvane/Pigmora 3/photo-sharing-account
    static QString Path();
    // Empty values when there is no readable file.
    static FlickrAccount Read();
    // False when the file could not be written; an earlier file then stays as it was.
    static bool Write(const FlickrAccount& account);
    static void Remove();
    // Moves a token and user name left in the preferences into the file.
    static void AdoptFromPreferences();
};

}  // namespace pigmora
