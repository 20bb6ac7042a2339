/*
 * Builds the preferences window, fills it from QSettings and writes it back on OK. The constructor
 * lays out the widgets, connects them and calls LoadPreferences last; OnOk mirrors that method
 * group by group. Stored and default colours reach the colour controls through the
 * setBackgroundColor signal, and a changed colour or style comes back to UpdateUI, which redraws
 * the style icons and switches the page below the list. The index of the style list ties these
 * parts together: it selects the icon, the page and the stored matte value.
 */
#include "ui/settings/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "image/KVColor.h"
#include "platform/PreferenceKeys.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/IntSpinBox.h"

namespace pigmora {

namespace {

// Names the settings subgroup of the running filter; the result is empty while there is no
// GeneralFilter or it has no filter.
QString FilterId() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general && general->filter ? general->filter->GetFilterID() : QString();
}

QColor ControlColor(const ColorControl* control) {
    unsigned char r = 0, g = 0, b = 0;
    control->GetColor().ToRGB(r, g, b);
    return QColor(r, g, b);
}

// Draws a 16 by 16 swatch: a black frame on rows and columns 0 and 15, a white ring on 1 and 14,
// and the inner colour on 2 to 13. The base only supplies size and format, since fill overwrites
// its pixels, and the copy detaches on that write, so the caller can reuse one base for several
// icons.
QPixmap StyleIcon(const QImage& base, const QColor& inner) {
    QImage image = base;
    image.fill(Qt::black);
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x)
            image.setPixel(x, y, QColor(Qt::white).rgb());
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            image.setPixel(x, y, inner.rgb());
    return QPixmap::fromImage(image);
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      progressiveBox(new QCheckBox(tr("Use progressive preview"))),
      networkBox(new QCheckBox(tr("Allow network connection"))),
      newLayerBox(new QCheckBox(tr("Output in New Layer"))),
      speedSlider(new QSlider(Qt::Horizontal)),
      gridSizeBox(new IntSpinBox),
      color1Control(new ColorControl(kColor1, tr("Color 1"), tr("Color 1"), false)),
      color2Control(new ColorControl(kColor2, tr("Color 2"), tr("Color 2"), false)),
      matteColorControl(
          new ColorControl(kMatteColor, tr("Color"), tr("Custom Matte Color"), false)),
      styleList(new QComboBox),
      importNote(new QLabel),
      checkerboardGroup(new QGroupBox(tr("Checkerboard"))),
      matteGroup(new QGroupBox(tr("Matte Color"))),
      stylePages(new QStackedLayout) {
    // The widgets from the initializer list have no parent yet; they get one, and with it an
    // owner, when the layout they sit in is installed on a widget.
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left);
    top->addLayout(right);

    auto* performance = new QGroupBox(tr("Performance"));
    auto* performanceLayout = new QVBoxLayout(performance);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(tr("Memory")));
    speedRow->addWidget(speedSlider);
    speedRow->addWidget(new QLabel(tr("Speed")));
    performanceLayout->addLayout(speedRow);
    performanceLayout->addWidget(progressiveBox);
    left->addWidget(performance);
    // The range is set before LoadPreferences runs because the slider clamps to it: a stored 150
    // shows as 100, and OK then writes 100.
    speedSlider->setRange(0, 100);
    speedSlider->setTickInterval(25);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setToolTip(tr("Favor Memory or Speed"));
    progressiveBox->setToolTip(
        tr("Uncheck this box if you want to disable the progressive refinement in the preview"));

    auto* transparency = new QGroupBox(tr("Transparency Settings"));
    auto* transparencyLayout = new QVBoxLayout(transparency);
    auto* styleRow = new QHBoxLayout;
    auto* styleLabel = new QLabel(tr("Style: "));
    styleRow->addWidget(styleLabel);
    styleRow->addWidget(styleList);
    styleRow->addStretch();
    transparencyLayout->addLayout(styleRow);
    // The order is fixed by the code that uses the index: FillBackgroundStyleImages draws icons 0
    // to 4 and UpdateUI compares with 0 and 4. Entry 0, "None", is the checkerboard.
    styleList->addItems(
        {tr("None"), tr("Black Matte"), tr("Gray Matte"), tr("White Matte"), tr("Custom Matte")});
    styleList->setIconSize(QSize(16, 16));
    const QString styleTip =
        tr("Changes the way the background is drawn on images with transparency");
    styleList->setToolTip(styleTip);
    styleLabel->setToolTip(styleTip);

    // The stack goes into its layout before it gets pages: a stack without a widget shows
    // its first page as a window of its own, which takes the activation from the window
    // the user is typing in.
    transparencyLayout->addLayout(stylePages);
    stylePages->addWidget(checkerboardGroup);
    // Empty pages stand in for the black, gray and white mattes, which have nothing to adjust.
    // They keep page numbers equal to list indexes, so that the custom matte is 4 in both.
    for (int i = 1; i <= 3; ++i)
        stylePages->addWidget(new QWidget);
    stylePages->addWidget(matteGroup);

    auto* checkerGrid = new QGridLayout(checkerboardGroup);
    checkerGrid->addWidget(color1Control, 0, 0);
    checkerGrid->addWidget(color2Control, 1, 0);
    // Column 1 holds no widget; its minimum width separates the colours from the size and reset
    // controls in column 2.
    checkerGrid->setColumnMinimumWidth(1, 30);
    auto* sizeRow = new QHBoxLayout;
    auto* sizeLabel = new QLabel(tr("Grid Size (pixels)"));
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(gridSizeBox);
    sizeRow->addStretch();
    checkerGrid->addLayout(sizeRow, 0, 2);
    auto* reset = new QPushButton(tr("Reset to Default"));
    reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reset->setToolTip(tr("Reset the checkerboard parameters to the factory default"));
    checkerGrid->addWidget(reset, 1, 2);
    gridSizeBox->setRange(2, 30);
    gridSizeBox->setFocusPolicy(Qt::StrongFocus);
    gridSizeBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString sizeTip = tr("Size of squares in checkerboard pattern");
    gridSizeBox->setToolTip(sizeTip);
    sizeLabel->setToolTip(sizeTip);

    auto* matteLayout = new QVBoxLayout(matteGroup);
    matteLayout->addWidget(matteColorControl);
    matteLayout->addStretch();
    // Relies on each control having installed its layout in its constructor, as layout() is used
    // without a null check.
    for (ColorControl* control : {color1Control, color2Control, matteColorControl})
        control->layout()->setContentsMargins(3, 1, 3, 1);
    left->addWidget(transparency);

    auto* misc = new QGroupBox(tr("Miscellaneous"));
    auto* miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(newLayerBox);
    miscLayout->addWidget(networkBox);
    auto* importRow = new QHBoxLayout;
    auto* import = new QPushButton(tr("Import"));
    import->setToolTip(tr("Import user settings from the previous version"));
    importRow->addWidget(import);
    importRow->addWidget(importNote);
    miscLayout->addLayout(importRow);
    left->addWidget(misc);
    // Without a general filter or a host adapter the box stays disabled, just as with a host that
    // cannot output to a new layer.
    GeneralFilter* general = GeneralFilter::Instance();
    newLayerBox->setEnabled(general && general->hostAdapter &&
                            general->hostAdapter->CanOutputToNewLayer());
    newLayerBox->setToolTip(tr("Draw the output on a new layer above the original"));
    networkBox->setToolTip(
        tr("This program can use an internet connection to check\n for product updates and "
           "special offers."));

    auto* ok = new QPushButton(tr("OK"));
    ok->setDefault(true);
    ok->setToolTip(tr("Close the dialog and apply changes"));
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setToolTip(tr("Close the dialog and discard changes"));
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch();

    connect(styleList, &QComboBox::currentIndexChanged, this, &PreferencesDialog::UpdateUI);
    connect(reset, &QPushButton::clicked, this, &PreferencesDialog::ResetCheckerboardToDefaults);
    connect(styleList, &QComboBox::currentIndexChanged, stylePages,
            &QStackedLayout::setCurrentIndex);
    connect(import, &QPushButton::clicked, this, &PreferencesDialog::doUpdate);
    connect(ok, &QPushButton::clicked, this, &PreferencesDialog::OnOk);
    connect(cancel, &QPushButton::clicked, this, &PreferencesDialog::reject);
    // One signal goes to all three controls and carries a key; the keys given to the controls'
    // constructors are what tells them apart.
    for (ColorControl* control : {color1Control, color2Control, matteColorControl})
        connect(this, &PreferencesDialog::setBackgroundColor, control,
                &ColorControl::SetValueWithKey);
    for (ColorControl* control : {color1Control, color2Control, matteColorControl})
        connect(control, &ColorControl::ValueChanged, this, &PreferencesDialog::UpdateUI);

    // Has to follow the connections, because the stored colours travel only by setBackgroundColor;
    // emitted earlier, they would reach no control.
    LoadPreferences();
    // Keeps the window at the layout's size hint, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tr("Preferences"));
}

PreferencesDialog::~PreferencesDialog() = default;

// The keys lie on three levels. The speed factor is at the root, the network switch in the feed
// group, and the rest in the filter dialog group, where only progressive preview goes one level
// deeper, under the filter's ID. The colours, matte, grid size and layer choice are therefore
// shared by filters that use the same store. OnOk has to open the same groups, or saved values
// would not be found again.
void PreferencesDialog::LoadPreferences() {
    QSettings settings;
    speedSlider->setValue(
        settings.value(prefs::kFavorSpeedFactor, prefs::kDefaultFavorSpeedFactor).toInt());
    settings.beginGroup(prefs::kRssFeedGroup);
    networkBox->setChecked(settings.value(prefs::kAllowNetworkConnection, true).toBool());
    settings.endGroup();
    settings.beginGroup(prefs::kFilterDialogGroup);
    settings.beginGroup(FilterId());
    progressiveBox->setChecked(settings.value(prefs::kUseProgressivePreview, true).toBool());
    importNote->setText(tr("Import user settings from the previous version."));
    settings.endGroup();
    emit setBackgroundColor(
        kMatteColor, settings.value(prefs::kCustomMatteColor, prefs::kDefaultCustomMatteColor));
    emit setBackgroundColor(kColor1, settings.value(prefs::kPreviewCheckerboardColor1,
                                                    prefs::kDefaultCheckerboardColor1));
    emit setBackgroundColor(kColor2, settings.value(prefs::kPreviewCheckerboardColor2,
                                                    prefs::kDefaultCheckerboardColor2));
    styleList->setCurrentIndex(settings.value(prefs::kPreviewMatte, 0).toInt());
    gridSizeBox->setValue(
        settings.value(prefs::kPreviewCheckerboardSize, prefs::kDefaultPreviewCheckerboardSize)
            .toInt());
    newLayerBox->setChecked(settings.value(prefs::kOutputOnNewLayer, true).toBool());
    // Called explicitly because the list may not have signalled: it already stands at 0 after
    // addItems, so a stored 0 changes nothing and currentIndexChanged is not emitted.
    UpdateUI();
}

// Takes the colours from the controls, not from the store, so the icons follow choices that have
// not been saved yet. Setting an icon leaves the current index alone and so does not lead back
// into UpdateUI.
void PreferencesDialog::FillBackgroundStyleImages() {
    const QImage base(16, 16, QImage::Format_RGB32);
    styleList->setItemIcon(1, StyleIcon(base, Qt::black));
    styleList->setItemIcon(2, StyleIcon(base, Qt::gray));
    styleList->setItemIcon(3, StyleIcon(base, Qt::white));
    styleList->setItemIcon(4, StyleIcon(base, ControlColor(matteColorControl)));
    QImage checker = StyleIcon(base, ControlColor(color1Control)).toImage();
    const QRgb two = ControlColor(color2Control).rgb();
    // Paints the second colour over two opposite quarters of the first colour's swatch. At (3, 3)
    // both comparisons are true, so the pixel changes; at (10, 3) they differ and colour 1 stays.
    // Starting at 2 and ending at 13 spares the frame and the ring.
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            if ((x < 8) == (y < 8))
                checker.setPixel(x, y, two);
    styleList->setItemIcon(0, QPixmap::fromImage(checker));
}

void PreferencesDialog::UpdateUI() {
    FillBackgroundStyleImages();
    const int style = styleList->currentIndex();
    // The page is made current before it is shown: a page shown while another one is current
    // is not placed by the stack and lands over the style row.
    stylePages->setCurrentIndex(style);
    // For styles 1 to 3 both groups end up hidden and the empty page is current.
    checkerboardGroup->setEnabled(style == 0);
    checkerboardGroup->setVisible(style == 0);
    matteGroup->setEnabled(style == 4);
    matteGroup->setVisible(style == 4);
}

// Changes only the widgets: the store keeps its old values until OK, so Cancel still undoes a
// reset. The style and the matte colour are not touched.
void PreferencesDialog::ResetCheckerboardToDefaults() {
    emit setBackgroundColor(kColor1, QString::fromLatin1(prefs::kDefaultCheckerboardColor1));
    emit setBackgroundColor(kColor2, QString::fromLatin1(prefs::kDefaultCheckerboardColor2));
    gridSizeBox->setValue(prefs::kDefaultPreviewCheckerboardSize);
    UpdateUI();
}

void PreferencesDialog::OnOk() {
    QSettings settings;
    settings.setValue(prefs::kFavorSpeedFactor, speedSlider->value());
    settings.beginGroup(prefs::kRssFeedGroup);
    settings.setValue(prefs::kAllowNetworkConnection, networkBox->isChecked());
    settings.endGroup();
    settings.beginGroup(prefs::kFilterDialogGroup);
    settings.beginGroup(FilterId());
    settings.setValue(prefs::kUseProgressivePreview, progressiveBox->isChecked());
    settings.endGroup();
    settings.setValue(prefs::kCustomMatteColor, matteColorControl->GetColor().ToString());
    settings.setValue(prefs::kPreviewCheckerboardColor1, color1Control->GetColor().ToString());
    settings.setValue(prefs::kPreviewCheckerboardColor2, color2Control->GetColor().ToString());
    // The bare index is what is stored, so inserting or reordering entries in the style list would
    // give saved preferences another meaning.
    settings.setValue(prefs::kPreviewMatte, styleList->currentIndex());
    settings.setValue(prefs::kPreviewCheckerboardSize, gridSizeBox->value());
    // Written also when disabled: the box shows the stored value, which stays as it was.
    settings.setValue(prefs::kOutputOnNewLayer, newLayerBox->isChecked());
    settings.endGroup();
    // Comes after the writes, so that whoever reacts to the dialog being accepted can already read
    // the new values through QSettings.
    accept();
}

}  // namespace pigmora
