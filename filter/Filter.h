// The description of an artistic filter: its parameters and their defaults (entered into the
// process-wide registry at every creation), and how a parameter map is reset to them.
// Created, queried and reset on the GUI thread.
#pragma once

#include <QString>

#include "filter/ParameterMap.h"

namespace pigmora {

class Filter {
public:
    explicit Filter(int filterId) : filterId_(filterId) {}
    virtual ~Filter();

    int FilterIdNumber() const { return filterId_; }

    virtual int NewLayerMode() const { return 0; }
    virtual int HasOutputIntensity() const { return 0; }
    // Enters every parameter of the filter into the registry; entering again changes nothing.
    virtual void InitParameters() = 0;
    // Every registered key set to its default; keys the registry does not know stay.
    virtual void ResetParameters(ParameterMap& map) const;
    virtual QString GetFilterID() const = 0;

protected:
    // The parameters every filter has: 'NLnl' when new layers are offered, 'Intn' with an
    // output intensity, and the setting's meta data.
    void RegisterCommonParameters() const;

private:
    int filterId_;
};

}  // namespace pigmora
