/*
 * Creates the general filter, publishes it through g_instance and moves settings in and out of its
 * parameter map. LoadSetting merges a map or a saved file into the parameters, and
 * RemoveInapplicableParameters copies them out again without the entries that do not belong in a
 * setting. Free functions such as HostHasSelection find the object through g_instance and cope
 * with its absence. Most other methods pass the question on to the filter or the folder functions.
 */
#include "filter/GeneralFilter.h"

#include <QDir>
#include <QFileInfo>

#include "filter/FilterFactory.h"
#include "filter/IHostAdapter.h"
#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "image/KVColor.h"
#include "platform/AppFolders.h"

namespace pigmora {

namespace {
// Atomic because workers read it through HostHasSelection while the GUI thread sets or clears it.
// It does not own the object.
std::atomic<GeneralFilter*> g_instance{nullptr};

// Looks up the instance on every call instead of capturing it, so the callback may stay installed
// after the object is gone; target is then left untouched.
void ForwardColorConversion(int sourceSpace, const short* source, int targetSpace, short* target) {
    GeneralFilter* general = g_instance.load();
    if (general && general->hostAdapter) {
        general->hostAdapter->ConvertColor(sourceSpace, source, targetSpace, target);
    }
}

// A locale map stored as text: "key -=- type -=- value" threes.
QVariant LocaleMapFromText(const QString& text) {
    const QStringList pieces = text.split(" -=- ");
    QVariantMap map;
    // Takes only complete threes: "de_DE -=- QString -=- Öl" gives one entry, seven pieces give
    // two and drop the last, and empty text gives an empty map.
    for (int i = 0; i + 2 < pieces.size(); i += 3) {
        QVariant value(pieces[i + 2]);
        const QMetaType type = QMetaType::fromName(pieces[i + 1].toLatin1());
        // An unknown type name leaves the value as text instead of losing the entry.
        if (type.isValid())
            value.convert(type);
        map.insert(pieces[i], value);
    }
    return map;
}
}  // namespace

IGeneralFilter::~IGeneralFilter() = default;

GeneralFilter::GeneralFilter() : QObject(nullptr) {}

GeneralFilter::~GeneralFilter() {
    // The exchange clears the pointer only while it still names this object, so a newer published
    // instance survives. A local copy is needed because a failed exchange writes into its first
    // argument.
    GeneralFilter* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    parameters.clear();
    filter.reset();
}

GeneralFilter* GeneralFilter::Instance() {
    return g_instance.load();
}

IGeneralFilter* CreateGeneralFilter(IHostAdapter* host, int filterId) {
    std::unique_ptr<GeneralFilter> general;
    try {
        general.reset(new GeneralFilter());
        // Published before the filter is made, so code run by the maker or InitParameters can
        // already reach the instance.
        g_instance.store(general.get());
        general->hostAdapter = host;
        SetConvertColorCallback(ForwardColorConversion);
        general->filter = CreateFilter(filterId);
        if (!general->filter) {
            return nullptr;  // the unique_ptr destroys the object and clears the instance
        }
        // Must follow CreateFilter, whose InitParameters call enters the defaults that are copied
        // here.
        general->filter->ResetParameters(general->parameters);
    } catch (...) {
        return nullptr;
    }
    // Ownership passes to the caller, who ends it with DeleteGeneralFilter.
    return general.release();
}

void DeleteGeneralFilter(IGeneralFilter* generalFilter) {
    if (!generalFilter)
        return;
    delete dynamic_cast<GeneralFilter*>(generalFilter);
}

bool HostHasSelection() {
    GeneralFilter* general = g_instance.load();
    return general && general->hostAdapter && general->hostAdapter->HasSelection();
}

KVResult GeneralFilter::LoadSetting(const ParameterMap& map) {
    // The file is read into this copy, which is why a failed read leaves the parameters unchanged.
    ParameterMap work = map;
    const bool namesSetting = map.size() == 4 && map.contains("SEca"_key) &&
                              map.contains("SEus"_key) && map.contains("SEna"_key);
    if (namesSetting) {
        const bool user = map.value("SEus"_key).toBool();
        const QString root = user ? GetUserSettingsFolder() : GetFactorySettingsFolder();
        const QString path =
            MakeSettingFilePath(map.value("SEna"_key).toString(), map.value("SEca"_key).toString(),
                                root, filter ? filter->GetFilterID() : QString());
        if (!SettingFile().Read(path, work))
            return KVResult::Error;
        // The requested flag is put back after the read, so it wins over whatever value the file
        // carries.
        work.insert("SEus"_key, user);
    }
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    // Merging replaces only the keys present in work; other parameters keep their current values.
    for (auto it = work.cbegin(); it != work.cend(); ++it) {
        if (registry.GetType(it.key()) == kParameterLocaleMap &&
            it.value().typeId() == QMetaType::QString) {
            parameters.insert(it.key(), LocaleMapFromText(it.value().toString()));
        } else {
            parameters.insert(it.key(), it.value());
        }
    }
    return KVResult::Success;
}

KVResult GeneralFilter::LoadSettingAndNotify(const ParameterMap& map) {
    const KVResult result = LoadSetting(map);
    // Listeners are told only after the parameters hold the new values, and not at all on failure.
    if (result.IsSuccess())
        emit newSettingLoaded();
    return result;
}

KVResult GeneralFilter::RemoveInapplicableParameters(ParameterMap& map) {
    map = parameters;
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    // Without 'FiMO' the style reads as 0, so this flag keeps entries that carry code 0 from being
    // dropped by accident.
    const bool hasStyle = map.contains("FiMO"_key);
    const int style = map.value("FiMO"_key).toInt();
    for (auto it = map.begin(); it != map.end();) {
        const QList<int> codes = registry.StyleCodes(it.key());
        // With 'FiMO' at 3, a key registered with codes 3 and 5 is removed, while one with only 5
        // stays.
        const bool remove = codes.contains(kDoNotSaveCode) || (hasStyle && codes.contains(style));
        it = remove ? map.erase(it) : std::next(it);
    }
    return KVResult::Success;
}

KVResult GeneralFilter::ReadSettingFromString(const QString& text, ParameterMap& map) {
    SettingFile().ReadFromString(text, map);
    return KVResult::Success;
}

QString GeneralFilter::GetTranslatedFilterName() {
    return TranslatedProductName(filter ? filter->FilterIdNumber() : -1);
}

QString GeneralFilter::GetScopeName() {
    return filter ? filter->GetScopeName() : QString();
}

QString GeneralFilter::GetSettingTitle() {
    return filter ? filter->GetSettingTitle() : QString();
}

QString GeneralFilter::GetFactorySettingsFolder() {
    return FactorySettingsFolder();
}

QString GeneralFilter::GetUserSettingsFolder() {
    return UserSettingsFolder();
}

int GeneralFilter::GetNewLayerMode() {
    return filter ? filter->NewLayerMode() : 0;
}

}  // namespace pigmora
