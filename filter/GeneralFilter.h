// The application's one filter object: it owns the global ParameterMap with the current value
// of every parameter, owns the filter through a shared pointer and knows the host adapter.
// Created once per run at start-up and reached everywhere through GeneralFilter::Instance.
// GUI thread, except IHostAdapter::HasSelection, which render tasks ask from workers through
// HostHasSelection.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "filter/Filter.h"
#include "filter/ParameterMap.h"
#include "image/KVResult.h"

namespace pigmora {

class IHostAdapter;

class IGeneralFilter {
public:
    virtual ~IGeneralFilter();
    virtual KVResult LoadSettingAndNotify(const ParameterMap& map) = 0;
    // Replaces map by the global parameters less what does not apply to their medium and what
    // is never saved.
    virtual KVResult RemoveInapplicableParameters(ParameterMap& map) = 0;
    virtual KVResult ReadSettingFromString(const QString& text, ParameterMap& map) = 0;
    virtual QString GetTranslatedFilterName() = 0;
    virtual QString GetScopeName() = 0;
    virtual QString GetSettingTitle() = 0;
    virtual QString GetFactorySettingsFolder() = 0;
    virtual QString GetUserSettingsFolder() = 0;
    virtual int GetNewLayerMode() = 0;
};

class GeneralFilter : public QObject, public IGeneralFilter {
    Q_OBJECT

public:
    static GeneralFilter* Instance();
    ~GeneralFilter() override;

    // Writes a setting into the parameters: a map naming a saved setting (exactly 'SEca',
    // 'SEus', 'SEna' and one more entry) loads that file; any other map is merged. -1 when the
    // named file cannot be read (the parameters then stay as they were).
    virtual KVResult LoadSetting(const ParameterMap& map);

    KVResult LoadSettingAndNotify(const ParameterMap& map) override;
    KVResult RemoveInapplicableParameters(ParameterMap& map) override;
    KVResult ReadSettingFromString(const QString& text, ParameterMap& map) override;
    QString GetTranslatedFilterName() override;
    QString GetScopeName() override;
    QString GetSettingTitle() override;
    QString GetFactorySettingsFolder() override;
    QString GetUserSettingsFolder() override;
    int GetNewLayerMode() override;

    std::shared_ptr<Filter> filter;
    ParameterMap parameters;
    IHostAdapter* hostAdapter = nullptr;  // not owned

signals:
    void newSettingLoaded();

private:
    friend IGeneralFilter* CreateGeneralFilter(IHostAdapter* host, int filterId);
    GeneralFilter();
};

// The general filter for the host adapter, with its filter made and the parameters at the
// registered defaults; null when any step fails.
IGeneralFilter* CreateGeneralFilter(IHostAdapter* host, int filterId);
void DeleteGeneralFilter(IGeneralFilter* generalFilter);

// Whether the current host image has a selection; false without a general filter or adapter.
// Safe from worker threads.
bool HostHasSelection();

}  // namespace pigmora
