// The mask painting tool: up to three layer masks painted over the preview, each with its own
// layer-effect values. One object, two halves: the widget is the side panel (the layer list
// and its commands, the medium's layer-effect panel, the brush sliders and tools) and the
// graphics item lies over the preview in its scene (the masks, the layer dots, the brush
// cursor; it takes the pointer strokes).
//
// Values: 'PBco' carries the layer set (count, current layer, each layer's effect values),
// 'PBm1'..'PBm3' the masks as texts (BrushMask). Changes leave through ValueChanged (the window
// stores them and redraws) or are written silently into the global parameter map where no
// redraw is wanted (a layer selected, an effect changed on a layer without mask, a new layer).
// After every load the control has at least one active layer with a valid current index.
//
// Scene units are image pixels; the first view of the scene supplies the zoom (its
// transform's scale) and every mapping. Canvases hold view pixels up to zoom 1 and image
// pixels above. Costly repaints are throttled with monotonic deadlines: the dab at most every
// 200 ms, the current mask every 500 ms, the hover masks every 1000 ms; bursts collapse into
// one deferred run. GUI thread only.
#pragma once

#include <memory>

#include <QDeadlineTimer>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QTimeLine>
#include <QVector>

#include "filter/LayerSet.h"
#include "filter/MaskBrushStroke.h"
#include "image/KVImageBuffer.h"
#include "image/Progress.h"
#include "ui/mask/InPreviewParameterControl.h"
#include "ui/mask/MaskCanvas.h"
#include "ui/mask/MaskPenSet.h"

class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QGraphicsView;
class QGroupBox;
class QLabel;
class QListWidgetItem;

namespace pigmora {

class BrushSliderControl;
class DisclosureLayout;
class IHostAdapter;
class InPreviewButtonControl;
class ListWidget;
class PresetGroupbox;

class InPreviewPaintControl : public InPreviewParameterControl {
    Q_OBJECT

public:
    // The brush sliders' keys, under which their values are also kept in the preferences.
    static constexpr int kSizeKey = "PBsi"_key;
    static constexpr int kFeatherKey = "PBfe"_key;
    static constexpr int kFlowKey = "PBfl"_key;

    // The dialog passes 'PBco', the three mask keys, itself and its layer-effect panels by
    // medium code; the panels become children of the control's panel.
    InPreviewPaintControl(int key, const QVector<int>& maskKeys, QWidget* dialog,
                          const QMap<int, PresetGroupbox*>& layerEffectGroups);
    ~InPreviewPaintControl() override;

    QVector<int> Keys() override;
    QGraphicsItem* OverlayItem() { return this; }
    // Both halves have one: the argument's kind chooses the widget's or the item's.
    using QGraphicsItem::isAncestorOf;
    using QWidget::isAncestorOf;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowPanel() override;
    void HidePanel() override;

    // The stroke painted next, from the brush values (negative flow in erase mode).
    void NewStroke();
    void CommitStroke();
    void SetOverlayShown(bool shown);
    void UpdateLayerButtons();
    // 0: the item's own brush cursor; 1, 2: over a layer dot.
    void SetToolCursor(int state);
    // The picture in canvas units: view pixels, divided by the zoom above 1 with scaleDown;
    // clipped to the view with clipToView.
    QRectF ViewGeometry(bool clipToView, bool scaleDown) const;
    // The picture spans more than 150 view pixels each way (the layer dots have room).
    bool PreviewIsLarge() const;
    // The host selection at the canvas's full-image size, or null without one.
    std::shared_ptr<KVImageBuffer> ReadHostMask(const MaskCanvas& canvas);
    void PublishLayerValues(bool addUndoStep);
    void PushLayerEffectValues();
    void NormalizeLayerParameters();
    void MakeDefaultLayer();
    void RefreshLayerList();
    void UpdateLayerLabel();
    // Strokes, or for layer 0 a host selection.
    bool LayerHasMask(int layer) const;
    // The layer dot under a scene point: state 0 none, 1 the current layer's, 2 another's.
    struct DotHit {
        int state = 0;
        int layer = -1;
    };
    DotHit HitTestDots(const QPointF& scenePos) const;
    double Zoom() const;
    QGraphicsView* FirstView() const;
    QPointF ViewCentre() const;
    PresetGroupbox* CurrentEffectPanel() const;

signals:
    void SwitchToInpreviewControl();
    void SwitchToLayerTab();
    void CancelRender();
    void AddUndoStep();
    void SetBrushSizeSlider(int key, QVariant value);
    void SetFeatherSizeSlider(int key, QVariant value);
    void SetFlowSlider(int key, QVariant value);
    void SetMaskOverlayCheckbox(bool on);
    void SetEraseMode(bool on);
    void SetPaintMode(bool on);
    void SetEffectSlider(int key, QVariant value);
    void StartTimeLine();
    void StartTimeLine2();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void AddStepToUndoStack();
    void SetFilterMode(int mode);
    void ListItemSelected(QListWidgetItem* item);
    void EffectPresetChanged(int key, QVariant value);
    void EffectSliderChanged(int key, QVariant value);
    void NewLayerMask();
    void DeleteLayerMask();
    void moveLayers(int start, int end);
    void Reset();
    void cursorLeftEvent(QEvent* event);
    void cursorEnterEvent(QEvent* event);
    void UpdateDisclosureStates(bool open);
    void SelectLayer(int layer);
    void ShowMaskHover(int layer);
    void ShowMask0Hover();
    void ShowNoMaskHover();
    void SetAnimationFrame(int frame);
    void SetAnimationFrame2(int frame);
    void UpdateCurrentMask();
    void RebuildBufferAndBrush();
    void UpdateHoverMask();
    void ShowBrushInCenter(bool on);
    void ClearCurrentMask();
    void MaskOverlayChanged(bool on);
    void SetBrushSize(int size);
    void SetFeatherSize(int feather);
    void SetFlow(int flow);
    void DrawBrushSizeCenter(int key, QVariant value);
    void BrushFeatherChanged(int key, QVariant value);
    void BrushFlowChanged(int key, QVariant value);
    void PaintButtonChanged(bool on);
    void EraseButtonChanged(bool on);
    void UpdateBrush();
    void SetVisible(bool visible);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private slots:
    // The timers' entry points: the pending flag goes first, so that a run that returns
    // early or finds its deadline not yet passed can schedule again.
    void DeferredCurrentMask();
    void DeferredHoverMask();
    void DeferredBrush();

public:
    // The state, in the order the panel, the drawing, the input and the buffers use it.
    LayerSet layers;
    QVector<int> effectKeys;
    QLabel* layerLabel = nullptr;
    ListWidget* layerList = nullptr;
    QMap<int, PresetGroupbox*> effectPanels;
    QWidget* dialog = nullptr;
    BrushSliderControl* sizeSlider = nullptr;
    BrushSliderControl* featherSlider = nullptr;
    BrushSliderControl* amountSlider = nullptr;
    InPreviewButtonControl* addButton = nullptr;
    InPreviewButtonControl* eraseButton = nullptr;
    InPreviewButtonControl* clearButton = nullptr;
    InPreviewButtonControl* showButton = nullptr;
    InPreviewButtonControl* newLayerButton = nullptr;
    InPreviewButtonControl* deleteButton = nullptr;
    InPreviewButtonControl* resetButton = nullptr;
    QGroupBox* layerEffectBox = nullptr;
    QGroupBox* maskToolBox = nullptr;
    DisclosureLayout* layerDisclosure = nullptr;
    DisclosureLayout* toolDisclosure = nullptr;
    // Outside until the pointer is seen over the preview.
    bool cursorOutside = true;
    float brushSize = 25;
    float brushFeather = 50;
    float brushFlow = 75;
    bool eraseMode = false;
    bool overlayForcedByErase = false;
    bool brushInCenter = false;
    bool overlayShown = false;
    bool toolKeyHeld = false;
    QString lastMask1Text = QStringLiteral("0");
    bool strokeInProgress = false;
    QPointF brushPos;
    QString paintedMaskText;
    int controlKey = 0;
    QVector<int> maskKeys;
    int filterMode = 0;

    MaskCanvas currentCanvas;
    MaskCanvas strokeCanvas;
    MaskCanvas hoverCanvases[LayerSet::kLayerCount];
    QString hoverMaskTexts[LayerSet::kLayerCount] = {QStringLiteral("0"), QStringLiteral("0"),
                                                     QStringLiteral("0")};
    std::shared_ptr<MaskBrushStroke> currentStroke;
    std::shared_ptr<QImage> dabImage;
    // What dabImage was made for: a press paints only with the dab of its own stroke.
    struct DabFor {
        float size = -1, feather = -1, strength = -1;
        int width = 0, height = 0;
        QRgb colour = 0;
        bool operator==(const DabFor&) const = default;
    } dabFor;
    std::shared_ptr<KVImageBuffer> hostMask;
    DummyAbortTester abortTester;
    int dotHoverState = 0;
    int hoveredDot = -1;
    int hoverAnimLayer = 0;
    double maskHoverFrame = 1.0;
    double emptyMaskFrame = 1.0;
    MaskPenSet layerPens[LayerSet::kLayerCount];
    MaskPenSet cursorPens;
    std::shared_ptr<QTimeLine> maskHoverTimeLine;
    std::shared_ptr<QTimeLine> emptyMaskTimeLine;

    // Expired deadlines: the first request of each kind runs at once.
    QDeadlineTimer brushNotBefore{0};
    bool brushPending = false;
    QDeadlineTimer currentMaskNotBefore{0};
    bool currentMaskPending = false;
    QDeadlineTimer hoverMaskNotBefore{0};
    bool hoverMaskPending = false;

private:
    IHostAdapter* Host() const;
    Rect HostImageRect() const;
    bool HostHasSelectionNow() const;
    // The mask text of a layer: "-1" disabled, else the stroke list ("0" without strokes).
    QString MaskTextOf(int layer) const;
    int ClampedCurrent() const;
    // The canvas strokes go into while painting: the current mask with the overlay shown.
    MaskCanvas& PaintCanvas() { return overlayShown ? currentCanvas : strokeCanvas; }
    void WriteSilently(int key, const QVariant& value);
    // The control always has an active layer after a load; an empty set gets the default.
    void EnsureActiveLayer();
    ParameterMap DefaultLayerValues() const;
    void BuildPanel();
    void BuildToolBox();
    void ConnectEffectPanel(PresetGroupbox* panel);
    void ResetLayers();
    // A brush value from a slider or key: the dab is shown at its true size in the middle.
    void ShowBrushValue(float& field, int value);
    DabFor DabForCurrentStroke() const;
    // The window's key filter holds the space bar: the view pans and the tool stays still.
    static bool SpaceHeld();
    // A key delivered to watched is one for the window holding the panel or the preview.
    bool IsKeyForToolWindow(QObject* watched) const;
    // Where the window system has the pointer, in scene units, when that is over the view's
    // viewport. The brush cursor is drawn there: the last hover's position is stale once the
    // window or the view moved under a pointer at rest, and a hover may never have come.
    bool PointerOverView(QPointF& scenePos) const;
};

}  // namespace pigmora
