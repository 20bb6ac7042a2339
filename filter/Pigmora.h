// The product filter: one filter for all ten media. This part of it owns the parameter table
// of every medium and the media's codes and names.
#pragma once

#include <QList>
#include <QString>

#include "filter/Filter.h"

namespace pigmora {

struct MediumInfo {
    ParameterKey code;               // the value of 'FiMO'
    const char* displayName;         // "Oil Paint"
    const char* previousFilterName;  // the previous product version's filter, "Paint"
};

// The ten media in the order of the parameter table.
const QList<MediumInfo>& Media();

class Pigmora : public Filter {
public:
    explicit Pigmora(int filterId = 0) : Filter(filterId) {}

    int NewLayerMode() const override { return 4; }
    void InitParameters() override;
    // Empties the map first, so it holds exactly the registered defaults afterwards.
    void ResetParameters(ParameterMap& map) const override;
    QString GetFilterID() const override { return QStringLiteral("Pigmora"); }
};

// The 'PBco' text of a fresh layer set with the one default layer.
QString DefaultLayerSetText();

}  // namespace pigmora
