/*
 * Sets up and takes down the mask tool over a fake host, and makes the input its tests feed it.
 * Open goes from host to general filter, scene and view, then to the window holding the control,
 * and ends by hooking the control into the application and setting the zoom; Close takes it all
 * apart again. Strokes reach the control as mouse events on the viewport, while masks and layer
 * sets are passed as text written by BrushMask and LayerSet, so tests need not spell out the
 * format.
 */
#include "tests/ui/mask/MaskTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QVBoxLayout>

#include "filter/BrushMask.h"
#include "filter/LayerSet.h"
#include "render/Pigmora.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/SliderControl.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

namespace pigmora::test {

namespace {

PresetGroupbox* EffectPanel(const QString& group, std::initializer_list<ParameterKey> members) {
    auto* panel = new PresetGroupbox(kPreset, "PBcn"_key, nullptr, QStringLiteral("Effect"),
                                     QString(), group, true);
    for (ParameterKey k : members)
        panel->AddParameterControl(
            new IntSliderControl(k, QStringLiteral("Value"), QString(), 0, 100), true);
    return panel;
}

}  // namespace

void MaskControlTest::Open(FakeImageOptions options) {
    // A size equal to the defaults counts as not given, so asking for exactly that size also
    // yields 400 x 300. If one dimension differs, both stay as passed.
    if (options.width == FakeImageOptions{}.width && options.height == FakeImageOptions{}.height) {
        options.width = 400;
        options.height = 300;
    }
    InstallPigmoraFilterMaker();
    host = MakeHost(options);
    general = CreateGeneralFilter(host.get(), 0);
    ASSERT_NE(general, nullptr);
    scene = std::make_unique<Preview>(host.get(), nullptr);
    view = std::make_unique<PreviewView>(host.get(), scene.get());
    view->resize(1000 + 2, 800 + 2);
    // Without scroll bars the viewport keeps its size at any zoom.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->show();
    // A failure here leaves Open with control still null, which Close allows for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    window = std::make_unique<QWidget>();
    oilPanel = EffectPanel(QStringLiteral("Paint-LayerEffect"), {kEffectSize, kEffectRealism});
    pastelPanel =
        EffectPanel(QStringLiteral("Pastel-LayerEffect"), {kEffectSize, kEffectThickness});
    control =
        new InPreviewPaintControl("PBco"_key, {"PBm1"_key, "PBm2"_key, "PBm3"_key}, window.get(),
                                  {{kOilPaint, oilPanel}, {kPastel, pastelPanel}});
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(control);
    scene->addItem(control->OverlayItem());
    control->SetFilterMode(kOilPaint);
    window->show();
    qApp->installEventFilter(control);
    // The brush cursor follows the window system's pointer, which an earlier test may have
    // left over the view: each test starts with it off the picture, as a user's is.
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(-100, -100)));
    SetZoom(0.5);
}

// Works after a half-finished Open and when called twice, because the pointers it uses are tested
// or reset and end up null. A test may thus close and reopen before TearDown closes again.
void MaskControlTest::Close() {
    if (control) {
        qApp->removeEventFilter(control);
        // A scene deletes the items it still holds, so the overlay item is taken out before the
        // window destroys its child, the control.
        scene->removeItem(control->OverlayItem());
    }
    window.reset();
    control = nullptr;
    view.reset();
    scene.reset();
    // The filter goes before the host it was created on.
    if (general)
        DeleteGeneralFilter(general);
    general = nullptr;
    host.reset();
}

void MaskControlTest::TearDown() {
    Close();
}

void MaskControlTest::SetZoom(double zoom) {
    // The initial fit runs 1 ms after the view is made; the zoom is set after it.
    QTest::qWait(5);
    view->setTransform(QTransform::fromScale(zoom, zoom));
    view->centerOn(scene->sceneRect().center());
    control->RebuildBufferAndBrush();
}

QPoint MaskControlTest::ViewPoint(const QPointF& p) const {
    return view->mapFromScene(p);
}

// Needs at least one point. With release false the button stays down, so a test can look at a
// stroke in progress.
void MaskControlTest::Drag(const std::vector<QPointF>& points, bool release) {
    QWidget* port = view->viewport();
    QTest::mouseMove(port, ViewPoint(points.front()));
    QTest::mousePress(port, Qt::LeftButton, {}, ViewPoint(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The event is built by hand to state that the left button is held during the move;
        // sendEvent handles it before returning.
        QMouseEvent move(QEvent::MouseMove, ViewPoint(points[i]),
                         port->mapToGlobal(ViewPoint(points[i])), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    if (release)
        QTest::mouseRelease(port, Qt::LeftButton, {}, ViewPoint(points.back()));
}

void MaskControlTest::LoadMask(int layer, const QString& text) {
    control->SetValueWithKey(control->maskKeys[layer], text);
}

// For example, a count of 3 gives the effect sizes 10, 20 and 30.
QString MaskControlTest::LayerSetText(int count, int current) const {
    LayerSet set;
    for (int i = 0; i < count; ++i) {
        ParameterMap values;
        values.insert(kPreset, QStringLiteral("Custom: Custom"));
        values.insert(kEffectSize, 10 * (i + 1));
        values.insert(kEffectRealism, 5);
        set.AddLayer(values);
    }
    set.currentLayer = current;
    return set.ToString();
}

QVariant MaskControlTest::Global(ParameterKey key) const {
    return GeneralFilter::Instance()->parameters.value(key);
}

QString StrokeText(float size, float flow, std::vector<QPointF> points) {
    BrushMask mask;
    mask.disabled = false;
    auto stroke = std::make_shared<MaskBrushStroke>(size, 0.5f, flow);
    stroke->points = std::move(points);
    mask.strokes.push_back(stroke);
    return mask.ToString();
}

}  // namespace pigmora::test
