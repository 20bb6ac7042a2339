// What the mask tool's tests share: the general filter over a 400 x 300 fake host, the
// preview scene and view (1000 x 800) with the control's item in it, two media's layer-effect
// panels, and the control installed as the application's key filter, as the dialog does.
#pragma once

#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "filter/GeneralFilter.h"
#include "filter/ParameterMap.h"
#include "support/FakeHostAdapter.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace pigmora {

class PresetGroupbox;

namespace test {

inline constexpr ParameterKey kOilPaint = "FiOP"_key;
inline constexpr ParameterKey kPastel = "FiPA"_key;
inline constexpr ParameterKey kPreset = "BEse"_key;
inline constexpr ParameterKey kEffectSize = "BEsi"_key;
inline constexpr ParameterKey kEffectRealism = "BEpr"_key;
inline constexpr ParameterKey kEffectThickness = "BEbt"_key;

class MaskControlTest : public ::testing::Test {
protected:
    void SetUp() override { Open({}); }
    void TearDown() override;
    // Builds everything over a host with the options (400 x 300 unless they say otherwise).
    void Open(FakeImageOptions options);
    // The host the fixture builds on; a fixture may give it other answers.
    virtual std::unique_ptr<FakeHostAdapter> MakeHost(const FakeImageOptions& options) {
        return std::make_unique<FakeHostAdapter>(options);
    }
    void Close();

    // The view at a zoom (its transform), the picture centred, and the canvases rebuilt.
    void SetZoom(double zoom);
    // Scene point -> the view's viewport.
    QPoint ViewPoint(const QPointF& scene) const;
    // A left-button stroke through the scene points with real mouse events on the viewport.
    void Drag(const std::vector<QPointF>& points, bool release = true);
    // One stroke of layer i's mask, as its text gives it, written through SetValueWithKey.
    void LoadMask(int layer, const QString& text);
    // The layer set text of `count` layers, layer i having the effect size 10 * (i + 1).
    QString LayerSetText(int count, int current) const;
    QVariant Global(ParameterKey key) const;

    std::unique_ptr<FakeHostAdapter> host;
    IGeneralFilter* general = nullptr;
    std::unique_ptr<Preview> scene;
    std::unique_ptr<PreviewView> view;
    std::unique_ptr<QWidget> window;  // the panel's parent, standing in for the dialog
    PresetGroupbox* oilPanel = nullptr;
    PresetGroupbox* pastelPanel = nullptr;
    InPreviewPaintControl* control = nullptr;  // a child of window
};

// A stroke text of one stroke through the fractions.
QString StrokeText(float size, float flow, std::vector<QPointF> points);

}  // namespace test
}  // namespace pigmora
