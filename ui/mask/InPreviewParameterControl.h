// The in-preview controls: graphics items that live in the preview scene and adjust
// parameters by dragging over the preview. The filter window only shows them for the
// in-preview tool and hides them otherwise; it finds them among the scene's items with
// qgraphicsitem_cast. GUI thread only.
#pragma once

#include <QGraphicsObject>
#include <QRectF>

namespace pigmora {

class InPreviewParameterControl : public QGraphicsObject {
    Q_OBJECT

public:
    enum { Type = UserType + 17 };

    explicit InPreviewParameterControl(QGraphicsItem* parent = nullptr);
    ~InPreviewParameterControl() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

}  // namespace pigmora
