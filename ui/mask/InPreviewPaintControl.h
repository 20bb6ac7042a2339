// The layer and mask panel of the product dialog, a parameter control for the layer set
// 'PBco', and its overlay item in the preview scene. This least form carries no layers and
// paints nothing: its panel holds the layer-effect preset groups of the ten media in a
// "Layer Effect" box and shows the one of the current medium. An edit in such a group goes
// into the global parameter map without notification and marks the setting modified, as an
// effect change does for a layer without a mask; the undo steps the group and its members ask
// for stay here. The overlay is an empty item; the cursor slots and the event filter do
// nothing. GUI thread only.
#pragma once

#include <QMap>
#include <QVariant>
#include <QVector>
#include <memory>

#include "ui/controls/ParameterControl.h"

class QGraphicsItem;
class QGroupBox;

namespace pigmora {

class PresetGroupbox;

class InPreviewPaintControl : public ParameterControl {
    Q_OBJECT

public:
    // maskKeys: 'PBm1', 'PBm2', 'PBm3'. The groups become children of the panel.
    InPreviewPaintControl(int key, const QVector<int>& maskKeys, QWidget* dialog,
                          const QMap<int, PresetGroupbox*>& layerEffectGroups);
    ~InPreviewPaintControl() override;

    QVector<int> Keys() override { return {key_}; }
    // Owned by the control; whoever adds it to a scene takes it out again before the end.
    QGraphicsItem* OverlayItem() const;
    QGroupBox* LayerEffectBox() const { return m_EffectBox; }
    int FilterMode() const { return m_FilterMode; }

signals:
    void AddUndoStep();
    void SwitchToLayerTab();
    void SwitchToInpreviewControl();
    void CancelRender();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void SetFilterMode(int medium);
    void cursorEnterEvent(QEvent* event);
    void cursorLeftEvent(QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void EffectValueChanged(int key, QVariant value);
    void EffectUndoStep();
    void EffectDisclosureClicked(bool open);

private:
    QVector<int> m_MaskKeys;
    QMap<int, PresetGroupbox*> m_EffectGroups;
    QGroupBox* m_EffectBox = nullptr;
    std::unique_ptr<QGraphicsItem> m_Overlay;
    int m_FilterMode = 0;
};

}  // namespace pigmora
