#include "filter/BrushMask.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filter/MaskText.h"

namespace pigmora {

namespace {

constexpr qsizetype kStrokeHeaderTokens = 4;
constexpr qsizetype kPointTokens = 2;

}  // namespace

BrushMask::BrushMask(const QString& text) {
    if (text == QLatin1String("-1"))
        return;
    QStringList tokens = text.split(QLatin1Char(' '));
    FromStringList(tokens);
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
    const int count = ReadIntToken(TakeFirstToken(tokens));
    if (count < 1)
        return;
    // Missing strokes and points are made of zeros while the zeros stay within the bound;
    // nothing is allocated for a count before the bound says it can be met.
    if (qsizetype(count) * kStrokeHeaderTokens - tokens.size() > kMaxMissingTokens)
        return;
    qsizetype missing = 0;
    const auto take = [&](qsizetype n) { missing += std::max<qsizetype>(0, n - tokens.size()); };
    std::vector<std::shared_ptr<MaskBrushStroke>> read;
    read.reserve(std::size_t(count));
    for (int s = 0; s < count; ++s) {
        take(kStrokeHeaderTokens);
        const float size = ReadFloatToken(TakeFirstToken(tokens));
        const float feather = ReadFloatToken(TakeFirstToken(tokens));
        const float flow = ReadFloatToken(TakeFirstToken(tokens));
        const double declaredPoints = std::trunc(double(ReadFloatToken(TakeFirstToken(tokens))));
        if (declaredPoints > 0.0 &&
            (declaredPoints * kPointTokens - double(tokens.size()) > double(kMaxMissingTokens) ||
             declaredPoints > double(std::numeric_limits<int>::max())))
            return;
        const int pointCount = declaredPoints > 0.0 ? int(declaredPoints) : 0;
        take(qsizetype(pointCount) * kPointTokens);
        if (missing > kMaxMissingTokens)
            return;

        auto stroke = std::make_shared<MaskBrushStroke>(size, feather, flow);
        stroke->points.reserve(std::size_t(pointCount));
        for (int k = 0; k < pointCount; ++k) {
            const float x = ReadFloatToken(TakeFirstToken(tokens));
            const float y = ReadFloatToken(TakeFirstToken(tokens));
            stroke->points.emplace_back(double(x), double(y));
        }
        read.push_back(std::move(stroke));
    }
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
