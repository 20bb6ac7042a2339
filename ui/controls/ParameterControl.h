// The base of every parameter control: a small composite widget bound to one ParameterKey of
// the global parameter map. User edits leave as ValueChanged(key, value) (int for sliders,
// lists, radio groups, dials and the seed, bool for check boxes, the KVColor text form for
// colours); the end of a user gesture leaves as the subclass's AddUndoStep(). Values pushed
// from outside arrive through SetValueWithKey, which ignores keys that are not the control's.
// GUI thread only.
#pragma once

#include <QVariant>
#include <QVector>
#include <QWidget>

namespace pigmora {

class ParameterControl : public QWidget {
    Q_OBJECT

public:
    explicit ParameterControl(int key) : key_(key) {}
    ~ParameterControl() override;

    int Key() const { return key_; }
    virtual QVector<int> Keys() { return {key_}; }

signals:
    void ValueChanged(int key, QVariant val);

public slots:
    virtual void SetValueWithKey(int in_key, QVariant val) = 0;

protected:
    const int key_;
};

}  // namespace pigmora
