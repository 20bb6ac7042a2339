// The painted mask of one layer: its strokes in painting order (later strokes paint over
// earlier ones) and whether the layer has a mask at all. Text form ('PBm1'..'PBm3'), tokens
// separated by single blanks: "-1" for a disabled mask, else the stroke count, then per stroke
// size, feather, flow, point count P and P pairs x y.
//
// Texts come from setting files and plug-ins. Declared counts are honoured when the tokens run
// out: the missing strokes and points are made of zeros ("3 0.5" is three strokes, the first of
// size 0.5). A count whose zeros would pass kMaxMissingTokens makes the text malformed, and a
// malformed text reads as an enabled mask without strokes; nothing is allocated from it.
//
// Copies of a LayerSet share BrushMask objects; do not modify one while another thread reads
// it. Paint may run on worker threads, each with its own mask objects.
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "filter/MaskBrushStroke.h"
#include "filter/MaskPaintTarget.h"

namespace pigmora {

class AbortTester;
class MaskDabCache;

class BrushMask {
public:
    // No strokes, disabled.
    BrushMask() = default;
    // "-1" gives a disabled mask without strokes; any other text is read with FromStringList
    // and the mask is enabled.
    explicit BrushMask(const QString& text);

    std::vector<std::shared_ptr<MaskBrushStroke>> strokes;
    bool disabled = true;

    // Appends the stroke count, then per stroke "size feather flow P" and one "x y" per
    // point; joined with " " the parts give the mask text.
    void ToStringList(QStringList& out) const;
    // "-1" when disabled (whatever the strokes), else the ToStringList parts joined.
    QString ToString() const;
    // Replaces all strokes by those read from the tokens, consuming them; leaves `disabled`.
    void FromStringList(QStringList& tokens);

    // Paints every stroke, in order, into the target; see MaskBrushStroke::Paint.
    void Paint(const MaskPaintTarget& target, AbortTester* abortTester, const QColor& color,
               const MaskDabCache* dabs = nullptr) const;
};

}  // namespace pigmora
