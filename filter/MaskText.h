// The token rules shared by the mask texts ('PBm1'..'PBm3') and the layer-set text ('PBco').
// Tokens are separated by single blanks and empty tokens count. Numbers are written in the
// C locale's general format with 6 significant digits; a token that is not a (finite) number,
// and a missing token, reads as 0. Pure functions, safe on any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pigmora {

// Declared counts are honoured when the tokens run out, the missing values reading as 0 or "",
// up to this many missing tokens in one text: a count beyond it asks for memory that no text
// carries (a few bytes of text would ask for gigabytes), and the text is malformed.
constexpr qsizetype kMaxMissingTokens = 65536;

// Removes and returns the first entry; "" when the list is empty.
QString TakeFirstToken(QStringList& tokens);

// The leading count of a mask text: -1 for a disabled mask, 0 for an empty one or one whose
// first token is not a number. Reads only the first token, so it costs nothing per stroke.
int MaskTextStrokeCount(const QString& text);

// The mask text without its first token and the blank after it; "" for "0" and "-1".
QString MaskTextStrokes(const QString& text);

// A size, feather, flow or coordinate as its token: 'g', 6 significant digits (1e-05).
QString MaskNumberText(double value);

// A decimal integer token, 0 when it is not one (or out of 32-bit range).
int ReadIntToken(const QString& token);
int ReadIntToken(QStringView token);

// A single-precision token, 0 when it is not a finite number.
float ReadFloatToken(const QString& token);
float ReadFloatToken(QStringView token);

}  // namespace pigmora
