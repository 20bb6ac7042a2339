// The preferences dialog: memory against speed, progressive preview, what is drawn behind
// transparent areas (checkerboard colours and size, or a black, grey, white or custom matte),
// output on a new layer, network use, and the import of the previous version's user settings.
// It reads the shared preference keys when built and writes them only on OK; every other way
// out leaves the store as it was. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QStackedLayout;

namespace pigmora {

class ColorControl;
class IntSpinBox;

class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    // The keys of the three colour controls, which setBackgroundColor addresses.
    enum ColorKey : int { kColor1 = 1, kColor2 = 2, kMatteColor = 3 };

    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // True when at least one setting of that style was written; appends its part of the
    // report.
    bool ImportStyleSettings(const QString& styleKey, QString& report);

    QSlider* SpeedSlider() const { return speedSlider; }
    QCheckBox* ProgressiveBox() const { return progressiveBox; }
    QCheckBox* NetworkBox() const { return networkBox; }
    QCheckBox* NewLayerBox() const { return newLayerBox; }
    IntSpinBox* GridSizeBox() const { return gridSizeBox; }
    ColorControl* Color1Control() const { return color1Control; }
    ColorControl* Color2Control() const { return color2Control; }
    ColorControl* MatteColorControl() const { return matteColorControl; }
    QComboBox* StyleList() const { return styleList; }
    QGroupBox* CheckerboardGroup() const { return checkerboardGroup; }
    QGroupBox* MatteGroup() const { return matteGroup; }

signals:
    void newUserSettingsAdded();
    void setBackgroundColor(int key, QVariant value);

public slots:
    // Imports every style's settings of the previous version found, reports in a modal box
    // what was upgraded and what failed (nothing at all on the first, automatic run when
    // nothing was found) and records the run in "User Settings Imported".
    void doUpdate();
    void OnOk();
    void FillBackgroundStyleImages();
    void UpdateUI();
    void ResetCheckerboardToDefaults();

private:
    void LoadPreferences();
    void ShowReport(const QString& report);

    QCheckBox* progressiveBox;
    QCheckBox* networkBox;
    QCheckBox* newLayerBox;
    QSlider* speedSlider;
    IntSpinBox* gridSizeBox;
    ColorControl* color1Control;
    ColorControl* color2Control;
    ColorControl* matteColorControl;
    QComboBox* styleList;
    QLabel* importNote;
    QGroupBox* checkerboardGroup;
    QGroupBox* matteGroup;
    QStackedLayout* stylePages;
};

}  // namespace pigmora
