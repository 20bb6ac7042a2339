#include "filter/MaskText.h"

#include <cmath>

#include <QStringView>

namespace pigmora {

QString TakeFirstToken(QStringList& tokens) {
    if (tokens.isEmpty())
        return QString();
    return tokens.takeFirst();
}

int MaskTextStrokeCount(const QString& text) {
    // The first token of the blank-split text, without splitting the whole (possibly long)
    // stroke list.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QStringView first = blank < 0 ? QStringView(text) : QStringView(text).left(blank);
    bool ok = false;
    const int count = first.toInt(&ok);
    return ok ? count : 0;
}

QString MaskTextStrokes(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.mid(blank + 1);
}

QString MaskNumberText(double value) {
    return QString::number(value, 'g', 6);
}

int ReadIntToken(const QString& token) {
    bool ok = false;
    const int value = token.toInt(&ok);
    return ok ? value : 0;
}

float ReadFloatToken(const QString& token) {
    bool ok = false;
    const float value = token.toFloat(&ok);
    // Qt accepts "nan" and "inf"; neither is a usable brush value or coordinate.
    return ok && std::isfinite(value) ? value : 0.0f;
}

}  // namespace pigmora
