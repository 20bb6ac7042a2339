// The colour parameter control: label, swatch (a click opens the host's colour picker) and a
// menu button offering the eyedropper (when offered), the host's foreground and background
// colours, black, white and the six entries of the colour history that all colour controls
// share. Values travel as the KVColor text form ("RGB: 255 255 255 ").
//
// The history lives while any colour control does: the first one loads it from the
// preferences, the last one to go saves it, and so does the application's aboutToQuit.
// While the eyedropper is active the control grabs the mouse and filters every event of the
// application: presses are swallowed, moves preview the pixel under the cursor on the swatch
// and the next release picks it. Where no screen pixel can be read (offscreen, a compositor
// that refuses), nothing changes and nothing is reported. GUI thread only.
#pragma once

#include <QRgb>
#include <QVector>
#include <memory>
#include <optional>

#include "image/KVColor.h"
#include "ui/controls/ParameterControl.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace pigmora {

class ColorControlSwatch;
class ColorHistory;

class ColorControl : public ParameterControl {
    Q_OBJECT

public:
    ColorControl(int key, const QString& label, const QString& toolTip, bool eyedropper);
    ~ColorControl() override;

    KVColor GetColor() const;

    ColorControlSwatch* Swatch() const { return swatch_; }
    QToolButton* MenuButton() const { return button_; }
    QMenu* Menu() const { return menu_; }
    bool IsEyedropperActive() const { return eyedropperActive_; }

    // A 16 x 16 icon: black, white inset by 1 pixel, the colour inset by 2.
    static QPixmap SwatchIcon(const KVColor& color);

    // Where the eyedropper reads the screen: a 1 x 1 grab of the screen under a global
    // position, none where the platform gives no pixel. Replaceable (tests); returns the
    // previous reader.
    using ScreenPixelReader = std::optional<QRgb> (*)(const QPoint& global);
    static std::optional<QRgb> ReadScreenPixel(const QPoint& global);
    static ScreenPixelReader SetScreenPixelReader(ScreenPixelReader reader);

signals:
    void colorSelected(QRgb rgb);
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void SwatchColorPicked(const KVColor& color);
    void EyedropperSelected();
    void ForegroundSelected();
    void BackgroundSelected();
    void WhiteSelected();
    void BlackSelected();
    void ColorHistorySelected();
    void EyeDropperColorSelected(QRgb rgb);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void PushHistory(const KVColor& color);
    // Shows the colour and reports it with its undo step.
    void Select(const KVColor& color);
    void EndEyedropper();

    static ColorHistory& SharedHistory();
    static void ReleaseHistory();
    static ScreenPixelReader screenPixelReader_;
    static int liveControls_;
    static std::shared_ptr<ColorHistory> history_;

    QLabel* label_;
    ColorControlSwatch* swatch_;
    QToolButton* button_;
    QMenu* menu_ = nullptr;
    QVector<QAction*> historyActions_;
    KVColor foreground_;
    KVColor background_;
    KVColor white_{255, 255, 255};
    KVColor black_{0, 0, 0};
    KVColor colorBeforePick_;
    bool eyedropperOffered_;
    bool eyedropperActive_ = false;
};

}  // namespace pigmora
