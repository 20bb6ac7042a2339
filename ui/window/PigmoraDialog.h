// The product's main window: the filter window with its control tabs filled. Tab 0
// "Background" holds the medium selector and every medium's background panels, of which only
// the current medium's show; tab 1 "Layers" the mask control with the layer-effect groups;
// tab 2 "Colors" (retitled "Color" or "Tone" by the medium) the colour or tone adjustments;
// tab 3 "Canvas" the canvas, lighting and vignette groups. Every control is built once and
// registered with the window's parameter hub and undo list, except the layer-effect members,
// whose values travel through the mask control, and the preference "Activate tab when
// drawing". Widths are pixels and follow the dialog font's average character width. GUI
// thread only.
#pragma once

#include <QMap>
#include <QMultiMap>
#include <QVariant>

#include "ui/window/FilterWindow.h"

class QGroupBox;
class QVBoxLayout;

namespace pigmora {

class CheckboxControl;
class InPreviewPaintControl;
class ParameterControl;
class PresetGroupbox;
class RadioGroupControl;
class TabWidget;
struct PanelRow;

class PigmoraDialog : public FilterWindow {
    Q_OBJECT

public:
    explicit PigmoraDialog(QWidget* parent = nullptr);
    ~PigmoraDialog() override;

    // 250 up to an average character width of 5 pixels, then 50 more per pixel.
    static int PanelWidthForCharacterWidth(int averageCharWidth);

    void ManageinPreviewControlVisibility() override;
    QString AdjustmentToolTip() override;
    int ControlPanelWidth() override;

signals:
    void SetActivateLayerCheckbox(int key, QVariant value);

public slots:
    void SetActivateLayer(int key, QVariant value);
    void UpdateBackgroundDisclosureStates(bool open_state);
    void ActivateLayerTab();
    void RenderWait();
    void OnModeChanged(int key, QVariant mode);
    ParameterControl* AddParameterControlToPresetGroupBox(ParameterControl* control,
                                                          PresetGroupbox* groupbox,
                                                          bool always_visible,
                                                          bool set_min_width = true);
    ParameterControl* AddParameterControlToMaskGroupBox(ParameterControl* control,
                                                        PresetGroupbox* groupbox,
                                                        bool always_visible,
                                                        bool set_min_width = true);

protected:
    QWidget* CreateModeControl() override;
    void BuildFilterControls() override;
    void HandleParameterChange(int key, const QVariant& value) override;

    // The building blocks of the panels.
    void RegisterControl(ParameterControl* control);
    TabWidget* AddTabPage(const QString& title);
    static QVBoxLayout* TabPageColumn(TabWidget* page);
    QGroupBox* AddGroupBoxToTabPage(const QString& title, TabWidget* page);
    QGroupBox* CreatePanelGroupBox(const QString& title);
    void AddControlToGroupBox(ParameterControl* control, QGroupBox* group);
    void AddControlToTabPage(ParameterControl* control, TabWidget* page);
    void AddMaskControlToTabPage(InPreviewPaintControl* control, TabWidget* page);
    void ConnectPresetGroupbox(PresetGroupbox* group);

    void BuildBackgroundPanel(int medium);
    PresetGroupbox* BuildLayerEffectPanel(int medium);
    void BuildColorPanels();
    void BuildCanvasPage();
    void BuildDebugGroup();
    // A preset group of the Colors or Canvas page, wired to the window and placed.
    PresetGroupbox* AddAdjustmentGroup(int key, int disclosureNumber, const char* title,
                                       const char* comboToolTip, const QString& groupName,
                                       TabWidget* page);
    void AddRowsToPresetGroup(const QList<PanelRow>& rows, PresetGroupbox* group);
    ParameterControl* MakeControl(const PanelRow& row);
    void ApplyMediumToPanels(int medium);

    InPreviewPaintControl* m_MaskControl = nullptr;
    bool m_ControlsBuilt = false;
    TabWidget* m_BackgroundPage = nullptr;
    TabWidget* m_ColorsPage = nullptr;
    TabWidget* m_LayersPage = nullptr;
    QGroupBox* m_ArtisticStyleGroup = nullptr;
    QMultiMap<int, QWidget*> m_BackgroundPanels;
    QMap<int, PresetGroupbox*> m_LayerEffectGroups;
    RadioGroupControl* m_ComicsModeControl = nullptr;
    RadioGroupControl* m_StylizeModeControl = nullptr;
    QGroupBox* m_DebugGroup = nullptr;
    PresetGroupbox* m_ColorAdjustmentsGroup = nullptr;
    PresetGroupbox* m_ToneAdjustmentsGroup = nullptr;
    CheckboxControl* m_ActivateLayerTabCheckbox = nullptr;
    bool m_ActivateLayerTab = true;
    int m_CurrentMedium = -1;
};

// The factory PigmoraStudio installs: the product dialog, or the plain filter window when the
// generic window is asked for.
MainWindowFactory PigmoraDialogFactory();

}  // namespace pigmora
