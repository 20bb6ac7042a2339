// The product filter's description: one filter for all ten media, with the parameter table
// of every medium, its names and the import of previous-version settings. The filter that
// renders (with its two pipelines) builds on it in the render library.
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
// True when code is the 'FiMO' of one of the media.
bool IsMediumCode(int code);
// "FiOP Oil Paint, FiIM Impasto, ...", for messages that list what 'FiMO' takes.
QString MediaCodesText();
// Empty when the map carries no 'FiMO' or a medium's; else why it cannot be painted, naming
// the code safely ("FiMO takes the code of a medium (FiOP Oil Paint, ...), not '\x00\x00\x00\x00'
// (0)"), as a command line that asks for that code is told.
QString MediumProblem(const ParameterMap& map);

class PigmoraFilterDescription : public Filter {
public:
    explicit PigmoraFilterDescription(int filterId = 0) : Filter(filterId) {}

    int NewLayerMode() const override { return 4; }
    void InitParameters() override;
    // Empties the map first, so it holds exactly the registered defaults afterwards.
    void ResetParameters(ParameterMap& map) const override;
    // The whole image, whatever is asked.
    void GetRequiredInputRect(const Rect& output, const ParameterMap& parameters,
                              Rect& result) const override;
    QString GetScopeName() const override { return QStringLiteral("Corvane Pigmora 3"); }
    // "<category> - <name>" of the current image's parameters, or "Pigmora".
    QString GetSettingTitle() const override;
    QString GetFilterID() const override { return QStringLiteral("Pigmora"); }
    int UpgradeOldSetting(const QString& text, ParameterMap& map, QString& log) const override;
    void AdaptImportedSetting(ParameterMap& map, const QString& previousName) const override;
    QString GetPreviousVersionSettingsFolder(const QString& previousName) const override;
    QStringList GetFilterNames() const override;
    bool HasInPreviewTool() const override { return true; }
};

// The 'PBco' text of a fresh layer set with the one default layer.
QString DefaultLayerSetText();

// The inclusive range of the values the dialog's control of key offers; false for keys
// without one (codes, seeds, texts). A fixed table: safe on any thread.
bool GetControlRange(ParameterKey key, int& minimum, int& maximum);

// A mask layer's effect values as its 'PBco' text hands them over, held where a medium reads
// them: a number beyond its control's range becomes the text of the range's end (truncated,
// then clamped); a NaN or infinity is refused (the entry goes, so it reads as an absent
// value). Values within the range and texts that are no number stay exactly as they are.
void HoldLayerValues(ParameterMap& map);

}  // namespace pigmora
