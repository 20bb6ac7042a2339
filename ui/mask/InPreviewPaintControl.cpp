// The mask tool's panel: construction, the layer list and its commands, the medium's
// layer-effect panel.
#include "ui/mask/InPreviewPaintControl.h"

#include <algorithm>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "filter/PresetReference.h"
#include "ui/common/FilterDialogGroup.h"
#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/ControlSettings.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/mask/InPreviewButtonControl.h"
#include "ui/mask/ListWidget.h"

namespace pigmora {

namespace {

constexpr int kListHeight = 60;
constexpr ParameterKey kOilPaintCode = "FiOP"_key;

int StoredBrushValue(ParameterKey key, int fallback) {
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    const int value = settings.value(BrushControlSettingKey(key), fallback).toInt();
    settings.endGroup();
    return value;
}

}  // namespace

InPreviewPaintControl::InPreviewPaintControl(int key, const QVector<int>& masks, QWidget* owner,
                                             const QMap<int, PresetGroupbox*>& panels)
    : InPreviewParameterControl(key),
      effectPanels(panels),
      dialog(owner),
      controlKey(key),
      maskKeys(masks),
      filterMode(kOilPaintCode) {
    cursorPens.SetColour(QColor(255, 255, 255, 255));
    for (int i = 0; i < LayerSet::kLayerCount; ++i)
        layerPens[i].SetColour(layers.OverlayColour(i));
    setAcceptHoverEvents(true);
    BuildPanel();
    MakeDefaultLayer();
    BuildToolBox();

    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(layerEffectBox);
    layout->addWidget(maskToolBox);
    setLayout(layout);
    SetOverlayShown(false);
    RefreshLayerList();
    UpdateLayerLabel();
    prepareGeometryChange();
}

InPreviewPaintControl::~InPreviewPaintControl() {
    // A deferred timer's slot must not run on a half-destroyed object.
    maskHoverTimeLine.reset();
    emptyMaskTimeLine.reset();
}

void InPreviewPaintControl::BuildPanel() {
    layerEffectBox = new QGroupBox(tr("Layer Effect"));
    auto* boxLayout = new QVBoxLayout;
    boxLayout->setContentsMargins(8, 8, 4, 8);
    layerEffectBox->setLayout(boxLayout);

    clearButton =
        new InPreviewButtonControl(tr("Clear"), QString(), tr("Clear the current layer mask"));
    showButton = new InPreviewButtonControl(tr("Show"), QString(),
                                            tr("(m) Show the layer mask overlayed on the image"));
    showButton->setCheckable(true);
    showButton->setChecked(false);
    newLayerButton =
        new InPreviewButtonControl(tr("New Layer"), QString(), tr("Add a new layer mask"));
    deleteButton = new InPreviewButtonControl(tr("Delete"), QString(),
                                              tr("Delete the currently selected layer mask"));
    resetButton = new InPreviewButtonControl(tr("Reset"), QString(),
                                             tr("(r) Reset to a single, cleared layer"));

    layerDisclosure = new DisclosureLayout("PBcm"_key);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(tr("Mask:")));
    layerLabel = new QLabel;
    header->addWidget(layerLabel);
    header->addStretch();
    header->addWidget(clearButton);
    header->addWidget(showButton);
    layerDisclosure->SetHeaderLayout(header);

    layerList = new ListWidget;
    layerList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layerList->setSelectionMode(QAbstractItemView::SingleSelection);
    layerList->setFixedHeight(kListHeight);
    layerDisclosure->AddWidget(layerList, false);
    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    commands->addWidget(newLayerButton);
    commands->addWidget(deleteButton);
    commands->addWidget(resetButton);
    layerDisclosure->AddLayout(commands, false);
    boxLayout->addLayout(layerDisclosure);

    connect(clearButton, &QToolButton::clicked, this, &InPreviewPaintControl::ClearCurrentMask);
    connect(showButton, &QToolButton::toggled, this, &InPreviewPaintControl::MaskOverlayChanged);
    connect(this, &InPreviewPaintControl::SetMaskOverlayCheckbox, showButton,
            &QToolButton::setChecked);
    connect(layerList, &QListWidget::itemClicked, this, &InPreviewPaintControl::ListItemSelected);
    connect(layerList, &ListWidget::MoveLayer, this, &InPreviewPaintControl::moveLayers);
    connect(newLayerButton, &QToolButton::clicked, this, &InPreviewPaintControl::NewLayerMask);
    connect(deleteButton, &QToolButton::clicked, this, &InPreviewPaintControl::DeleteLayerMask);
    connect(resetButton, &QToolButton::clicked, this, &InPreviewPaintControl::Reset);

    // In increasing order of medium code, as QMap iterates.
    for (auto it = effectPanels.cbegin(); it != effectPanels.cend(); ++it) {
        PresetGroupbox* panel = it.value();
        if (!panel)
            continue;
        panel->setFlat(true);
        if (panel->layout())
            panel->layout()->setContentsMargins(0, 8, 0, 0);
        boxLayout->addWidget(panel);
        ConnectEffectPanel(panel);
        if (!effectKeys.contains(panel->Key()))
            effectKeys.append(panel->Key());
        for (int k : panel->MemberKeys()) {
            if (!effectKeys.contains(k))
                effectKeys.append(k);
        }
    }
}

void InPreviewPaintControl::ConnectEffectPanel(PresetGroupbox* panel) {
    connect(panel, &PresetGroupbox::ValueChanged, this,
            &InPreviewPaintControl::EffectSliderChanged);
    connect(panel, &PresetGroupbox::ValueChanged, this,
            &InPreviewPaintControl::EffectPresetChanged);
    connect(this, &InPreviewPaintControl::SetEffectSlider, panel, &PresetGroupbox::SetValueWithKey);
    connect(panel, &PresetGroupbox::AddUndoStep, this, &InPreviewPaintControl::AddStepToUndoStack);
    connect(panel, &PresetGroupbox::disclosureClicked, this,
            &InPreviewPaintControl::UpdateDisclosureStates);
    for (ParameterControl* member : panel->MemberControls()) {
        connect(this, &InPreviewPaintControl::SetEffectSlider, member,
                &ParameterControl::SetValueWithKey);
        connect(member, &ParameterControl::ValueChanged, this,
                &InPreviewPaintControl::EffectSliderChanged);
        // Not every control kind has an undo signal of its own.
        if (member->metaObject()->indexOfSignal("AddUndoStep()") >= 0)
            connect(member, SIGNAL(AddUndoStep()), this, SLOT(AddStepToUndoStack()));
    }
}

void InPreviewPaintControl::BuildToolBox() {
    maskToolBox = new QGroupBox(tr("Mask Tool"));
    toolDisclosure = new DisclosureLayout("PBds"_key);
    toolDisclosure->setContentsMargins(8, 8, 4, 8);

    addButton = new InPreviewButtonControl(QString(), QStringLiteral(":/icons/add_to_mask.png"),
                                           tr("(b) Add to the layer mask"));
    eraseButton =
        new InPreviewButtonControl(QString(), QStringLiteral(":/icons/erase_from_mask.png"),
                                   tr("(e) Erase from the layer mask"));
    for (InPreviewButtonControl* b : {addButton, eraseButton}) {
        b->setCheckable(true);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
    }
    addButton->setChecked(true);
    eraseButton->setChecked(false);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new QLabel(tr("Add/Erase:")));
    header->addWidget(addButton, 1);
    header->addWidget(eraseButton, 1);
    header->addStretch(2);
    toolDisclosure->SetHeaderLayout(header);

    sizeSlider =
        new BrushSliderControl(kSizeKey, tr("Size"), tr("Radius of the mask tool"), 0, 100);
    featherSlider =
        new BrushSliderControl(kFeatherKey, tr("Feather"), tr("Softness of the mask tool"), 0, 100);
    amountSlider =
        new BrushSliderControl(kFlowKey, tr("Amount"), tr("Strength of the mask tool"), 0, 100);
    toolDisclosure->AddWidget(sizeSlider, true);
    toolDisclosure->AddWidget(featherSlider, false);
    toolDisclosure->AddWidget(amountSlider, false);
    maskToolBox->setLayout(toolDisclosure);

    connect(addButton, &QToolButton::toggled, this, &InPreviewPaintControl::PaintButtonChanged);
    connect(eraseButton, &QToolButton::toggled, this, &InPreviewPaintControl::EraseButtonChanged);
    connect(addButton, &InPreviewButtonControl::mouseOnButton, this,
            &InPreviewPaintControl::ShowBrushInCenter);
    connect(eraseButton, &InPreviewButtonControl::mouseOnButton, this,
            &InPreviewPaintControl::ShowBrushInCenter);
    connect(this, &InPreviewPaintControl::SetPaintMode, addButton, &QToolButton::setChecked);
    connect(this, &InPreviewPaintControl::SetEraseMode, eraseButton, &QToolButton::setChecked);

    brushSize = float(StoredBrushValue(kSizeKey, 25));
    brushFeather = float(StoredBrushValue(kFeatherKey, 50));
    brushFlow = float(StoredBrushValue(kFlowKey, 75));
    struct Wiring {
        BrushSliderControl* slider;
        void (InPreviewPaintControl::*changed)(int, QVariant);
        void (InPreviewPaintControl::*setter)(int, QVariant);
        float value;
    };
    for (const Wiring& w : {Wiring{sizeSlider, &InPreviewPaintControl::DrawBrushSizeCenter,
                                   &InPreviewPaintControl::SetBrushSizeSlider, brushSize},
                            Wiring{featherSlider, &InPreviewPaintControl::BrushFeatherChanged,
                                   &InPreviewPaintControl::SetFeatherSizeSlider, brushFeather},
                            Wiring{amountSlider, &InPreviewPaintControl::BrushFlowChanged,
                                   &InPreviewPaintControl::SetFlowSlider, brushFlow}}) {
        connect(w.slider, &ParameterControl::ValueChanged, this, w.changed);
        connect(w.slider, &BrushSliderControl::mouseOnSlider, this,
                &InPreviewPaintControl::ShowBrushInCenter);
        connect(this, w.setter, w.slider, &ParameterControl::SetValueWithKey);
        connect(this, w.setter, w.slider, &BrushSliderControl::StoreValueInRegistry);
        connect(w.slider, &ParameterControl::ValueChanged, w.slider,
                &BrushSliderControl::StoreValueInRegistry);
        emit(this->*w.setter)(w.slider->Key(), int(w.value));
    }
    NewStroke();
}

QVector<int> InPreviewPaintControl::Keys() {
    QVector<int> keys{controlKey};
    keys += maskKeys;
    return keys;
}

void InPreviewPaintControl::ShowPanel() {
    QWidget::show();
}

void InPreviewPaintControl::HidePanel() {
    QWidget::hide();
}

void InPreviewPaintControl::SetVisible(bool visible) {
    QGraphicsItem::setVisible(visible);
}

void InPreviewPaintControl::AddStepToUndoStack() {
    emit AddUndoStep();
}

PresetGroupbox* InPreviewPaintControl::CurrentEffectPanel() const {
    return effectPanels.value(filterMode, nullptr);
}

void InPreviewPaintControl::SetFilterMode(int mode) {
    filterMode = mode;
    for (auto it = effectPanels.cbegin(); it != effectPanels.cend(); ++it) {
        if (it.value())
            it.value()->setVisible(it.key() == mode);
    }
    RefreshLayerList();
}

void InPreviewPaintControl::UpdateDisclosureStates(bool open) {
    for (PresetGroupbox* panel : effectPanels) {
        if (panel && panel->Disclosure())
            panel->Disclosure()->SetOpen(open);
    }
}

int InPreviewPaintControl::ClampedCurrent() const {
    const int top = std::max(0, std::min(layers.layerCount, LayerSet::kLayerCount) - 1);
    return std::clamp(layers.currentLayer, 0, top);
}

bool InPreviewPaintControl::LayerHasMask(int layer) const {
    if (layer < 0 || layer >= LayerSet::kLayerCount)
        return false;
    if (!layers.masks[std::size_t(layer)]->strokes.empty())
        return true;
    return layer == 0 && HostHasSelectionNow();
}

void InPreviewPaintControl::UpdateLayerLabel() {
    layerLabel->setText(QStringLiteral("Layer %1").arg(layers.currentLayer + 1));
    layerLabel->setEnabled(!layers.CurrentMask()->strokes.empty());
}

void InPreviewPaintControl::RefreshLayerList() {
    const int count = std::min(layers.layerCount, LayerSet::kLayerCount);
    while (layerList->count() > std::max(count, 0))
        delete layerList->takeItem(layerList->count() - 1);
    PresetGroupbox* panel = CurrentEffectPanel();
    for (int i = count - 1; i >= 0; --i) {
        QString presetName;
        if (panel) {
            const QString text =
                layers.layerParameters[std::size_t(i)]->parameters.value(panel->Key()).toString();
            PresetReference reference(panel->GroupName(), text);
            presetName = reference.EnsureDisplayName();
        }
        QPixmap icon(16, 16);
        icon.fill(Qt::transparent);
        {
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen = layerPens[i].greyRound;
            pen.setColor(layers.OverlayColour(i));
            painter.setPen(pen);
            if (LayerHasMask(i)) {
                const auto& brush =
                    i == layers.currentLayer ? layerPens[i].gradient : layerPens[i].darkGradient;
                painter.setBrush(*brush);
            } else {
                painter.setBrush(Qt::NoBrush);
            }
            painter.drawEllipse(QRectF(1, 1, 14, 14));
        }
        const int row = count - i - 1;
        QListWidgetItem* item = layerList->item(row);
        if (!item) {
            item = new QListWidgetItem;
            layerList->addItem(item);
        }
        item->setIcon(QIcon(icon));
        item->setText(QStringLiteral("Layer %1 : %2").arg(i + 1).arg(presetName));
    }
    layerList->setFixedHeight(kListHeight);
    if (count > 0)
        layerList->setCurrentRow(count - ClampedCurrent() - 1);
    UpdateLayerButtons();
    QGraphicsItem::update();
}

void InPreviewPaintControl::UpdateLayerButtons() {
    deleteButton->setEnabled(layerList->currentRow() > 0 || layers.layerCount > 1);
    newLayerButton->setEnabled(layers.layerCount < LayerSet::kLayerCount);
}

void InPreviewPaintControl::NewLayerMask() {
    EnsureActiveLayer();
    const ParameterMap copy = layers.layerParameters[std::size_t(ClampedCurrent())]->parameters;
    if (layers.layerCount < LayerSet::kLayerCount)
        layers.AddLayer(copy);
    WriteSilently(controlKey, layers.ToString());
    const int current = ClampedCurrent();
    if (current < maskKeys.size())
        WriteSilently(maskKeys[current], MaskTextOf(current));
    emit AddUndoStep();
    RefreshLayerList();
    UpdateCurrentMask();
    UpdateLayerLabel();
}

void InPreviewPaintControl::DeleteLayerMask() {
    const int row = layerList->currentRow();
    const bool deletable = row >= 1 || (row == 0 && layers.layerCount > 1);
    if (!deletable || layers.layerCount < 2) {
        UpdateLayerLabel();
        return;
    }
    layers.RemoveLayer(layers.currentLayer);
    delete layerList->takeItem(layerList->count() - 1);
    SelectLayer(ClampedCurrent());
    RefreshLayerList();
    UpdateCurrentMask();
    UpdateHoverMask();
    PublishLayerValues(true);
    UpdateLayerLabel();
}

void InPreviewPaintControl::ResetLayers() {
    for (int i = layers.layerCount - 1; i >= 1; --i)
        layers.RemoveLayer(i);
    layers.currentLayer = 0;
    if (layers.layerCount > 0)
        layers.masks[0]->strokes.clear();
    EnsureActiveLayer();
}

void InPreviewPaintControl::Reset() {
    ResetLayers();
    RefreshLayerList();
    UpdateCurrentMask();
    PublishLayerValues(true);
    UpdateLayerLabel();
}

void InPreviewPaintControl::moveLayers(int start, int end) {
    const int count = layers.layerCount;
    layers.SwapLayers(count - start - 1, count - end - 1);
    paintedMaskText = QStringLiteral("Reset");
    RefreshLayerList();
    UpdateCurrentMask();
    UpdateHoverMask();
    PublishLayerValues(false);
}

void InPreviewPaintControl::ListItemSelected(QListWidgetItem* item) {
    const int row = item ? layerList->row(item) : -1;
    if (row >= 0 && row <= layers.layerCount - 1)
        SelectLayer(layers.layerCount - row - 1);
    UpdateLayerButtons();
    RefreshLayerList();
}

void InPreviewPaintControl::SelectLayer(int layer) {
    if (layer < 0 || layer >= layers.layerCount)
        return;
    layers.currentLayer = layer;
    UpdateCurrentMask();
    ShowMaskHover(layer);
    if (layers.layerCount > 0 && !LayerHasMask(layers.currentLayer))
        ShowNoMaskHover();
    WriteSilently(controlKey, layers.ToString());
    if (PresetGroupbox* panel = CurrentEffectPanel())
        panel->VerifyPreset();
    PushLayerEffectValues();
    UpdateBrush();
    RefreshLayerList();
    UpdateLayerLabel();
    QGraphicsItem::update();
}

}  // namespace pigmora
