#include "filter/BrushMask.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filter/MaskText.h"

namespace pigmora {

namespace {

constexpr qsizetype kStrokeHeaderTokens = 4;
constexpr qsizetype kPointTokens = 2;

// The tokens of a list, consumed from it.
class ListTokens {
public:
    explicit ListTokens(QStringList& tokens) : tokens_(tokens) {}
    QString Take() { return TakeFirstToken(tokens_); }
    qsizetype Left() const { return tokens_.size(); }

private:
    QStringList& tokens_;
};

// The tokens of a text, read in place: a mask of many strokes is read by every tile of a
// render, and a string for each of its tokens would cost more than the reading.
class TextTokens {
public:
    explicit TextTokens(QStringView text) : text_(text), left_(text.count(QLatin1Char(' ')) + 1) {}
    QStringView Take() {
        if (left_ == 0)
            return QStringView();
        --left_;
        const qsizetype blank = text_.indexOf(QLatin1Char(' '), next_);
        const qsizetype end = blank < 0 ? text_.size() : blank;
        const QStringView token = text_.mid(next_, end - next_);
        next_ = blank < 0 ? text_.size() : blank + 1;
        return token;
    }
    qsizetype Left() const { return left_; }

private:
    QStringView text_;
    qsizetype left_;
    qsizetype next_ = 0;
};

// Reads the strokes the tokens declare, as BrushMask::FromStringList describes; false for a
// malformed text.
template <typename Tokens>
bool ReadStrokes(Tokens& tokens, std::vector<std::shared_ptr<MaskBrushStroke>>& read) {
    const int count = ReadIntToken(tokens.Take());
    if (count < 1)
        return true;
    // Missing strokes and points are made of zeros while the zeros stay within the bound;
    // nothing is allocated for a count before the bound says it can be met.
    if (qsizetype(count) * kStrokeHeaderTokens - tokens.Left() > kMaxMissingTokens)
        return false;
    qsizetype missing = 0;
    const auto take = [&](qsizetype n) { missing += std::max<qsizetype>(0, n - tokens.Left()); };
    read.reserve(std::size_t(count));
    for (int s = 0; s < count; ++s) {
        take(kStrokeHeaderTokens);
        const float size = ReadFloatToken(tokens.Take());
        const float feather = ReadFloatToken(tokens.Take());
        const float flow = ReadFloatToken(tokens.Take());
        const double declaredPoints = std::trunc(double(ReadFloatToken(tokens.Take())));
        if (declaredPoints > 0.0 &&
            (declaredPoints * kPointTokens - double(tokens.Left()) > double(kMaxMissingTokens) ||
             declaredPoints > double(std::numeric_limits<int>::max())))
            return false;
        const int pointCount = declaredPoints > 0.0 ? int(declaredPoints) : 0;
        take(qsizetype(pointCount) * kPointTokens);
        if (missing > kMaxMissingTokens)
            return false;

        auto stroke = std::make_shared<MaskBrushStroke>(size, feather, flow);
        stroke->points.reserve(std::size_t(pointCount));
        for (int k = 0; k < pointCount; ++k) {
            const float x = ReadFloatToken(tokens.Take());
            const float y = ReadFloatToken(tokens.Take());
            stroke->points.emplace_back(double(x), double(y));
        }
        read.push_back(std::move(stroke));
    }
    return true;
}

}  // namespace

BrushMask::BrushMask(const QString& text) {
    if (text == QLatin1String("-1"))
        return;
    TextTokens tokens(text);
    std::vector<std::shared_ptr<MaskBrushStroke>> read;
    if (ReadStrokes(tokens, read))
        strokes = std::move(read);
    disabled = false;
}

void BrushMask::ToStringList(QStringList& out) const {
    qsizetype count = 0;
    for (const auto& stroke : strokes)
        count += stroke ? 1 : 0;
    out.append(QString::number(count));
    for (const auto& stroke : strokes) {
        if (!stroke)
            continue;
        out.append(QStringLiteral("%1 %2 %3 %4")
                       .arg(MaskNumberText(stroke->size), MaskNumberText(stroke->feather),
                            MaskNumberText(stroke->flow), QString::number(stroke->points.size())));
        for (const QPointF& p : stroke->points)
            out.append(QStringLiteral("%1 %2").arg(MaskNumberText(p.x()), MaskNumberText(p.y())));
    }
}

QString BrushMask::ToString() const {
    if (disabled)
        return QStringLiteral("-1");
    QStringList parts;
    ToStringList(parts);
    return parts.join(QLatin1Char(' '));
}

void BrushMask::FromStringList(QStringList& tokens) {
    strokes.clear();
    ListTokens list(tokens);
    std::vector<std::shared_ptr<MaskBrushStroke>> read;
    if (ReadStrokes(list, read))
        strokes = std::move(read);
}

void BrushMask::Paint(const MaskPaintTarget& target, AbortTester* abortTester, const QColor& color,
                      const MaskDabCache* dabs) const {
    // A copy keeps every stroke alive while it is painted, whatever happens to the list.
    const std::vector<std::shared_ptr<MaskBrushStroke>> toPaint = strokes;
    for (const auto& stroke : toPaint) {
        if (stroke)
            stroke->Paint(target, color, abortTester, dabs);
    }
}

}  // namespace pigmora
