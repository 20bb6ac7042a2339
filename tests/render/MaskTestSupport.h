// What the mask buffer and masking stage tests share: stroke texts on a 64 x 48 image, an abort
// tester that gives up after a number of questions, and a general filter over a fake host so
// that the host's selection flag reaches the render code.
#pragma once

#include <QString>
#include <QStringList>
#include <climits>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/Pigmora.h"
#include "tests/support/FakeHostAdapter.h"

namespace pigmora::test {

inline const Rect kMaskImage(0, 0, 64, 48);

// Strokes of about 8 pixels' width: A vertical through the middle, B across the whole width,
// so every quarter of the image holds a piece of B; the corners stay unpainted.
inline const QString kStrokeA = QStringLiteral("0.5 0.5 1 2 0.5 0.1 0.5 0.9");
inline const QString kStrokeB = QStringLiteral("0.5 0.5 1 2 0.05 0.5 0.95 0.5");
// B erasing.
inline const QString kEraseB = QStringLiteral("0.5 0.5 -1 2 0.05 0.5 0.95 0.5");

// The mask text of the strokes, "0" for none.
inline QString MaskText(const QStringList& strokes) {
    if (strokes.isEmpty())
        return QStringLiteral("0");
    return QString::number(strokes.size()) + QLatin1Char(' ') + strokes.join(QLatin1Char(' '));
}

// Answers "not aborted" `limit` times, then "aborted".
class AbortAfter : public AbortTester {
public:
    explicit AbortAfter(int afterQuestions = INT_MAX) : limit(afterQuestions) {}
    bool IsAborted() override { return ++questions > limit; }

    int limit;
    int questions = 0;
};

// While alive, GeneralFilter::Instance is a general filter over a fake host whose
// HasSelection answers `selection`.
class GeneralFilterOverHost {
public:
    explicit GeneralFilterOverHost(bool selection)
        : host_(FakeImageOptions{.selection = selection}) {
        InstallPigmoraFilterMaker();
        general_ = CreateGeneralFilter(&host_, 0);
    }
    ~GeneralFilterOverHost() { DeleteGeneralFilter(general_); }
    GeneralFilterOverHost(const GeneralFilterOverHost&) = delete;
    GeneralFilterOverHost& operator=(const GeneralFilterOverHost&) = delete;

    bool Ready() { return general_ != nullptr && HostHasSelection() == host_.HasSelection(); }

private:
    FakeHostAdapter host_;
    IGeneralFilter* general_ = nullptr;
};

// Whether a and b hold the same values over r (which lies inside both).
template <typename T>
bool SameValuesOver(const Image<T>& a, const Image<T>& b, const Rect& r) {
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            if (*a.PixelPointer(x, y) != *b.PixelPointer(x, y))
                return false;
        }
    }
    return true;
}

template <typename T>
bool AllValuesAre(const Image<T>& image, T value) {
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            if (*image.PixelPointer(x, y) != value)
                return false;
        }
    }
    return true;
}

}  // namespace pigmora::test
