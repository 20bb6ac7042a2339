// The pens and gradient brushes the mask tool draws with, all made from one colour: solid and
// dashed outlines in the colour and in its darker tone (0.7 of each channel), each at width 1
// and, in half the intensity, at width 2 (the wide pen under the narrow one gives the outline
// a shadow on any image), two round-ended thin pens (black, grey) and two top-to-bottom
// gradients for filled dots. Every pen is cosmetic: its width is in screen pixels whatever
// the zoom. GUI thread only.
#pragma once

#include <memory>

#include <QBrush>
#include <QColor>
#include <QPen>

namespace pigmora {

struct MaskPenSet {
    MaskPenSet() = default;

    void SetColour(const QColor& colour);

    QPen darkSolid;                        // 1: width 1, dark
    QPen solid;                            // 2: width 1, the colour
    QPen darkHalfSolid;                    // 3: width 2, dark halved
    QPen halfSolid;                        // 4: width 2, the colour halved
    QPen darkDashed;                       // 5: dashes of 10, width 1, dark
    QPen dashed;                           // 6: dashes of 10, width 1, the colour
    QPen darkHalfDashed;                   // 7: dashes of 10 pixels at width 2, dark halved
    QPen halfDashed;                       // 8: the same in the colour halved
    QPen blackRound;                       // 9: width 1, black, round ends
    QPen greyRound;                        // 10: width 1, grey, round ends
    std::shared_ptr<QBrush> darkGradient;  // A: dark to dark halved, top to bottom
    std::shared_ptr<QBrush> gradient;      // B: the colour to its half, top to bottom
};

}  // namespace pigmora
