/*
 * Gathers the layer-effect groups in one box, shows the one that belongs to the current medium and
 * takes in their changes. The constructor wires each group and the controls inside it to the slots
 * here. A changed effect value goes straight into the global parameter map and is not emitted as
 * ValueChanged.
 */
#include "ui/mask/InPreviewPaintControl.h"

#include <QGraphicsItem>
#include <QGroupBox>
#include <QVBoxLayout>

#include "filter/GeneralFilter.h"
#include "ui/controls/PresetGroupbox.h"

namespace pigmora {
namespace {

// Nothing to draw until the masks are painted over the preview.
class EmptyOverlay : public QGraphicsItem {
public:
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

}  // namespace

InPreviewPaintControl::InPreviewPaintControl(int key, const QVector<int>& maskKeys, QWidget*,
                                             const QMap<int, PresetGroupbox*>& layerEffectGroups)
    : ParameterControl(key),
      m_MaskKeys(maskKeys),
      m_EffectGroups(layerEffectGroups),
      m_Overlay(std::make_unique<EmptyOverlay>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_EffectBox = new QGroupBox(tr("Layer Effect"));
    auto* effectLayout = new QVBoxLayout(m_EffectBox);
    effectLayout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_EffectBox);
    for (PresetGroupbox* group : m_EffectGroups) {
        // The layout makes the group a child of m_EffectBox, which then deletes it; m_EffectGroups
        // only refers to it.
        effectLayout->addWidget(group);
        connect(group, &PresetGroupbox::ValueChanged, this,
                &InPreviewPaintControl::EffectValueChanged);
        connect(group, &PresetGroupbox::AddUndoStep, this, &InPreviewPaintControl::EffectUndoStep);
        connect(group, &PresetGroupbox::disclosureClicked, this,
                &InPreviewPaintControl::EffectDisclosureClicked);
        // The search covers nested children but only those present now, so a group must be
        // complete before it is passed in. The string form of connect finds the signal by name at
        // run time.
        for (ParameterControl* member : group->findChildren<ParameterControl*>()) {
            // Every control declares its own AddUndoStep().
            connect(member, SIGNAL(AddUndoStep()), this, SLOT(EffectUndoStep()));
        }
    }
}

InPreviewPaintControl::~InPreviewPaintControl() = default;

QGraphicsItem* InPreviewPaintControl::OverlayItem() const {
    // The control keeps ownership. A scene deletes the items it still holds, so the item has to
    // leave the scene, or be destroyed with this control, before the scene goes.
    return m_Overlay.get();
}

void InPreviewPaintControl::SetValueWithKey(int, QVariant) {}

void InPreviewPaintControl::SetFilterMode(int medium) {
    m_FilterMode = medium;
    // At most one group stays visible; a medium without a group hides them all.
    for (auto it = m_EffectGroups.cbegin(); it != m_EffectGroups.cend(); ++it)
        it.value()->setVisible(it.key() == medium);
}

void InPreviewPaintControl::cursorEnterEvent(QEvent*) {}

void InPreviewPaintControl::cursorLeftEvent(QEvent*) {}

bool InPreviewPaintControl::eventFilter(QObject*, QEvent*) {
    return false;
}

void InPreviewPaintControl::EffectValueChanged(int key, QVariant value) {
    // A layer without a mask: its effect values change nothing shown yet, so neither a redraw
    // nor an undo step, but a setting saved now must carry them.
    GeneralFilter* general = GeneralFilter::Instance();
    // Without a filter instance there is no map to write to, and the change is dropped.
    if (!general)
        return;
    general->parameters.insert(key, value);
    general->parameters.insert("SEmo"_key, true);
}

void InPreviewPaintControl::EffectUndoStep() {}

void InPreviewPaintControl::EffectDisclosureClicked(bool) {}

}  // namespace pigmora
