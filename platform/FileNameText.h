// File names as the system holds them (bytes) and as the programs hand them on (text). The
// text of a name is its UTF-8 reading, so a name whose bytes are not valid UTF-8 has no text
// that opens the file again: such names are told apart, and shown with their odd bytes
// escaped, so that a report can name the file.
#pragma once

#include <QByteArray>
#include <QString>

namespace pigmora {

// Whether the bytes come back unchanged from their text, so that the text opens the file.
bool HasTextName(const QByteArray& name);

// The bytes as text: valid UTF-8 as it reads, every other byte as \xNN.
QString PrintableFileName(const QByteArray& name);

}  // namespace pigmora
