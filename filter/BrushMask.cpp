#include "filter/BrushMask.h"

#include <cmath>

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
    // Every declared stroke and point must be backed by tokens before anything is allocated
    // for it; otherwise the whole text is malformed and the mask stays empty.
    if (count > tokens.size() / kStrokeHeaderTokens)
        return;
    std::vector<std::shared_ptr<MaskBrushStroke>> read;
    read.reserve(std::size_t(count));
    for (int s = 0; s < count; ++s) {
        const float size = ReadFloatToken(TakeFirstToken(tokens));
        const float feather = ReadFloatToken(TakeFirstToken(tokens));
        const float flow = ReadFloatToken(TakeFirstToken(tokens));
        const double declaredPoints = std::trunc(double(ReadFloatToken(TakeFirstToken(tokens))));
        const qsizetype strokesAfter = count - s - 1;
        const qsizetype pointsAvailable =
            (tokens.size() - strokesAfter * kStrokeHeaderTokens) / kPointTokens;
        if (declaredPoints > double(pointsAvailable))
            return;
        const int pointCount = declaredPoints > 0.0 ? int(declaredPoints) : 0;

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
