/*
 * Judges raw file names by one test: turn the bytes into text and back, then compare. HasTextName
 * tests the entire name, PrintableFileName one sequence at a time, so a bad byte costs only itself
 * its readable form.
 */
#include "platform/FileNameText.h"

#include <QFile>

namespace pigmora {

bool HasTextName(const QByteArray& name) {
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QString PrintableFileName(const QByteArray& name) {
    QString text;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xFF
        // fits no case, gives 0 and is printed as \xff.
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        if (length > 0 && i + length <= name.size()) {
            const QByteArray sequence = name.mid(i, length);
            // Valid when it comes back unchanged from its text: overlong forms, surrogates
            // and stray continuation bytes do not.
            const QString decoded = QString::fromUtf8(sequence);
            if (decoded.toUtf8() == sequence) {
                text += decoded;
                i += length;
                continue;
            }
        }
        text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return text;
}

}  // namespace pigmora
