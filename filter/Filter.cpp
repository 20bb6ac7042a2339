#include "filter/Filter.h"

#include "filter/ParameterRegistry.h"

namespace pigmora {

Filter::~Filter() = default;

void Filter::ResetParameters(ParameterMap& map) const {
    const auto& records = ParameterRegistry::Instance().Records();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        map.insert(it.key(), it->defaultValue);
    }
}

void Filter::RegisterCommonParameters() const {
    ParameterRegistry& r = ParameterRegistry::Instance();
    if (NewLayerMode() != 0) {
        r.Add("NLnl"_key, kParameterBool, true, "Create New Layer");
        r.AddStyle("NLnl"_key, kDoNotSaveCode);
    }
    if (HasOutputIntensity() != 0)
        r.Add("Intn"_key, kParameterInt, 100, "Output Intensity");
    r.Add("SEna"_key, kParameterString, QString(), "Setting Name");
    r.Add("SEca"_key, kParameterString, QString(), "Setting Category");
    r.Add("SEde"_key, kParameterString, QString(), "Setting Description");
    r.Add("SEus"_key, kParameterBool, false, "Is a User Setting");
    r.Add("SEmo"_key, kParameterBool, false, "Setting has been modified");
    r.Add("SEls"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Setting Name");
    r.Add("SElc"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Category Name");
    r.Add("SEld"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Description");
}

}  // namespace pigmora
