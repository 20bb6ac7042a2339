// Which file a path names, for refusing to write a result over its own source: the
// canonical path (links and "." / ".." resolved) once the file exists, the cleaned absolute
// path before that. Two paths name the same file when their identities are equal.
#pragma once

#include <QString>

namespace pigmora {

QString FileIdentity(const QString& path);

}  // namespace pigmora
