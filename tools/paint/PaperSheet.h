// The reference sheet of the papers and the painting media at full size, for judging by eye
// what the canvas and paper textures do to a 12 MP painting. Every paper gets a row of 100 %
// details: the paper alone under the factory relief light (a flat mid-grey picture painted
// with no paint height and no colour variation, so only the paper shows), oil paint on that
// flat grey (the canvas under strokes in a smooth area), and two details of the photo painted
// in oil paint on that paper, one smooth and one busy. The last rows show the photo in oil
// paint and impasto at the factory settings, scaled to fit and with the same two details.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace pigmora {

struct PaperSheetRequest {
    QString photo;
    QString output;
    QStringList papers;  // file names without ".png"; empty for all thirteen
    int bytesPerChannel = 1;
};

// 0 on success; prints what went wrong and returns 1 otherwise.
int MakePaperSheet(const PaperSheetRequest& request);

}  // namespace pigmora
