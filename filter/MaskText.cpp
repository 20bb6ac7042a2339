#include "filter/MaskText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <QStringView>

namespace pigmora {

namespace {

// A token in the form the mask texts are written in: [-]digits[.digits][(e|E)[+|-]digits],
// at most `capacity` characters, copied to `out` as ASCII.
bool PlainDecimal(QStringView token, char* out, std::size_t capacity, std::size_t& length) {
    const qsizetype n = token.size();
    if (n == 0 || std::size_t(n) > capacity)
        return false;
    const QChar* c = token.constData();
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && c[i] >= QLatin1Char('0') && c[i] <= QLatin1Char('9'))
            ++i;
        return i > from;
    };
    if (c[i] == QLatin1Char('-'))
        ++i;
    if (!digits())
        return false;
    if (i < n && c[i] == QLatin1Char('.')) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (c[i] == QLatin1Char('e') || c[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (c[i] == QLatin1Char('+') || c[i] == QLatin1Char('-')))
            ++i;
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    for (qsizetype k = 0; k < n; ++k)
        out[k] = char(c[k].unicode());
    length = std::size_t(n);
    return true;
}

}  // namespace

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
    return ReadIntToken(QStringView(token));
}

float ReadFloatToken(const QString& token) {
    return ReadFloatToken(QStringView(token));
}

int ReadIntToken(QStringView token) {
    bool ok = false;
    const int value = token.toInt(&ok);
    return ok ? value : 0;
}

float ReadFloatToken(QStringView token) {
    // A mask of many strokes is mostly such tokens, and QString::toFloat spends most of its
    // time on the forms it also accepts. Both round the decimal to the nearest double and that
    // to float; a double beyond float's range is no value for Qt either.
    char plain[64];
    std::size_t length = 0;
    if (PlainDecimal(token, plain, sizeof plain, length)) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(plain, plain + length, value);
        if (error != std::errc() || end != plain + length ||
            std::fabs(value) > double(std::numeric_limits<float>::max()))
            return 0.0f;
        return float(value);
    }
    bool ok = false;
    const float value = token.toFloat(&ok);
    // Qt accepts "nan" and "inf"; neither is a usable brush value or coordinate.
    return ok && std::isfinite(value) ? value : 0.0f;
}

}  // namespace pigmora
