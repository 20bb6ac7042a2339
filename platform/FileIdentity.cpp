/*
 * Gives paths a comparable spelling; canonicalFilePath() is empty for a missing file, which
 * selects the cleaned absolute path.
 */
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace pigmora {

QString FileIdentity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace pigmora
