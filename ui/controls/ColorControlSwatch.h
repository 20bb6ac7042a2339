// The colour field of a colour control, 32 x 24: a black outline (light grey when disabled)
// around the colour. A left click opens the host's colour picker; an accepted pick is
// reported as ColorPicked, a cancelled one changes nothing.
#pragma once

#include <QWidget>

#include "image/KVColor.h"

namespace pigmora {

class ColorControlSwatch : public QWidget {
    Q_OBJECT

public:
    explicit ColorControlSwatch(QWidget* parent = nullptr);

    const KVColor& Color() const { return color_; }
    void SetColor(const KVColor& color);

signals:
    void ColorPicked(const KVColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
    bool busy_ = false;  // the host's picker is open
    KVColor color_;
};

}  // namespace pigmora
