// The base of the controls that own a side panel (the widget) and also act inside the preview
// (the graphics item in the preview scene). The filter window finds them among the scene's
// items with qgraphicsitem_cast and shows the items only for the in-preview tool. Both halves
// are one object: the widget tree and the scene may each end its life, and each destructor
// takes it out of the other. GUI thread only.
#pragma once

#include <QGraphicsItem>
#include <QRectF>

#include "ui/controls/ParameterControl.h"

namespace pigmora {

class InPreviewParameterControl : public ParameterControl, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum { Type = UserType + 17 };

    explicit InPreviewParameterControl(int key = 0);
    ~InPreviewParameterControl() override;

    // The item's visibility; the panel is shown with ShowPanel.
    using QGraphicsItem::isVisible;
    using QGraphicsItem::setVisible;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    virtual void ShowPanel();
    virtual void HidePanel();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
};

}  // namespace pigmora
