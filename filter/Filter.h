// The description of an artistic filter: its parameters and their defaults (entered into the
// process-wide registry at every creation), its names and titles, its two render pipelines
// (8 and 16 bits per channel), the source area a rendered rectangle needs, and how settings of
// the previous product version are brought over. Created, queried and upgraded on the GUI
// thread; render tasks use its pipelines while the GUI thread holds it.
#pragma once

#include <QString>
#include <QStringList>

#include "filter/ParameterMap.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T>
class RenderPipeline;

class Filter {
public:
    explicit Filter(int filterId) : filterId_(filterId) {}
    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    int FilterIdNumber() const { return filterId_; }

    virtual int GetInitialZoomMode() const { return 3; }
    virtual int NewLayerMode() const { return 0; }
    virtual int HasOutputIntensity() const { return 0; }
    // Every registered key set to its default; keys the registry does not know stay.
    virtual void ResetParameters(ParameterMap& map) const;
    // The source rectangle needed to render `output`.
    virtual void GetRequiredInputRect(const Rect& output, const ParameterMap& parameters,
                                      Rect& result) const;
    virtual QString GetScopeName() const = 0;
    virtual QString GetSettingTitle() const;
    // Enters every parameter of the filter into the registry; entering again changes nothing.
    virtual void InitParameters() = 0;
    virtual QString GetFilterID() const = 0;
    // The pipelines that render the filter; null for a filter that renders nothing.
    virtual RenderPipeline<unsigned char>* GetPipeline8() { return nullptr; }
    virtual RenderPipeline<unsigned short>* GetPipeline16() { return nullptr; }
    // Reads a previous-version setting text into a map prepared with a value for every
    // current key; 1 when read to its end, 0 on a fatal problem. Messages go to `log`.
    virtual int UpgradeOldSetting(const QString& text, ParameterMap& map, QString& log) const;
    virtual void AdaptImportedSetting(ParameterMap& map, const QString& previousName) const;
    virtual QString GetPreviousVersionSettingsFolder(const QString& previousName) const = 0;
    virtual QStringList GetFilterNames() const { return {GetFilterID()}; }
    virtual bool HasInPreviewTool() const { return false; }

    // The parameters every filter has: 'NLnl' when new layers are offered, 'Intn' with an
    // output intensity, and the setting's meta data.
    void RegisterCommonParameters() const;

private:
    int filterId_;
};

}  // namespace pigmora
