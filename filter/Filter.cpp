/*
 * Supplies the behaviour every filter shares: default values, a title, the common parameters and
 * the import of older setting texts. The parameter registry links these steps, because
 * RegisterCommonParameters enters keys there and ResetParameters later copies their defaults into
 * a map. UpgradeOldSetting then needs such a filled map, since the type already stored under a key
 * decides how the imported text is converted. Registration therefore has to come before the reset,
 * and the reset before the upgrade.
 */
#include "filter/Filter.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>

#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"

namespace pigmora {

Filter::~Filter() = default;

// Values already in the map are overwritten for registered keys, so a caller wanting to keep edits
// must copy them first.
void Filter::ResetParameters(ParameterMap& map) const {
    const auto& records = ParameterRegistry::Instance().Records();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        map.insert(it.key(), it->defaultValue);
    }
}

// The default suits a filter whose output pixel depends only on the source pixel at the same
// place; one that reads neighbouring pixels has to override it and enlarge the rectangle.
void Filter::GetRequiredInputRect(const Rect& output, const ParameterMap&, Rect& result) const {
    result = output;
}

QString Filter::GetSettingTitle() const {
    // The values come from the global parameters, not from this filter. Without a general filter
    // both lookups give empty text and the title is just " - ".
    const GeneralFilter* general = GeneralFilter::Instance();
    const ParameterMap map = general ? general->parameters : ParameterMap();
    // Both texts go through a single arg call, so a "%2" that happens to occur in the first text
    // is not replaced by the second.
    return QStringLiteral("%1 - %2").arg(map.value("NLnn"_key).toString(),
                                         map.value("SEna"_key).toString());
}

void Filter::RegisterCommonParameters() const {
    ParameterRegistry& r = ParameterRegistry::Instance();
    if (NewLayerMode() != 0) {
        r.Add("NLnl"_key, kParameterBool, true, "Create New Layer");
        // The style code makes GeneralFilter::RemoveInapplicableParameters drop this key, so the
        // choice of a new layer does not travel with the parameters that function returns.
        r.AddStyle("NLnl"_key, kDoNotSaveCode);
    }
    if (HasOutputIntensity() != 0)
        r.Add("Intn"_key, kParameterInt, 100, "Output Intensity");
    r.Add("SEna"_key, kParameterString, QString(), "Setting Name");
    r.Add("SEca"_key, kParameterString, QString(), "Setting Category");
    r.Add("SEde"_key, kParameterString, QString(), "Setting Description");
    r.Add("SEus"_key, kParameterBool, false, "Is a User Setting");
    r.Add("SEmo"_key, kParameterBool, false, "Setting has been modified");
    // The locale map type matters beyond the default: GeneralFilter::LoadSetting checks it to
    // decide whether a text value must be unpacked into a map.
    r.Add("SEls"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Setting Name");
    r.Add("SElc"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Category Name");
    r.Add("SEld"_key, kParameterLocaleMap, QVariantMap(), "Multi-language Description");
}

namespace {
// Stores text for locale in the locale map under key, keeping the other locales.
void StoreLocaleText(ParameterMap& map, ParameterKey key, const QString& locale,
                     const QString& text) {
    QVariantMap m = map.value(key).toMap();
    m.insert(locale, text);
    map.insert(key, m);
}
}  // namespace

// Walks the XML once and writes each value as it is met. A return of 0 does not undo earlier
// writes, so the map may then hold a mix of imported and prepared values.
int Filter::UpgradeOldSetting(const QString& text, ParameterMap& map, QString& log) const {
    QXmlStreamReader xml(text);
    const QString locale = QLocale().name();
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("setting")) {
            bool ok = false;
            const double version = a.value("kvxml_version").toString().toDouble(&ok);
            // A missing, unreadable or zero version marks a setting that carries its name and
            // category on the element itself; they are filed under the current locale. With a
            // version such as "2.0" the names come from the lang elements alone.
            if (!ok || version == 0.0) {
                StoreLocaleText(map, "SEls"_key, locale, a.value("name").toString());
                StoreLocaleText(map, "SElc"_key, locale, a.value("category").toString());
            }
        } else if (xml.name() == QLatin1String("lang")) {
            const QString l = a.value("locale").toString();
            // An entry without a locale or name is passed over, so it cannot replace a name stored
            // earlier with empty text.
            if (!l.isEmpty() && !a.value("name").isEmpty()) {
                StoreLocaleText(map, "SEls"_key, l, a.value("name").toString());
                StoreLocaleText(map, "SElc"_key, l, a.value("category").toString());
                StoreLocaleText(map, "SEld"_key, l, a.value("desc").toString());
            }
        } else if (xml.name() == QLatin1String("param")) {
            const QString id = a.value("keyid").toString();
            bool ok = false;
            const uint bits = id.toUInt(&ok, 10);
            if (!ok) {
                log += QStringLiteral("keyid \"%1\" was not a number\n").arg(id);
                return 0;
            }
            const ParameterKey key = ParameterKey(bits);
            // Unknown keys are logged and skipped rather than fatal. The check also has to precede
            // map[key] below, which would otherwise create an entry.
            if (!map.contains(key)) {
                log += QStringLiteral("keyid %1 does not exist in the new settings\n").arg(key);
                continue;
            }
            // The value must follow the start tag directly. An element such as <param keyid="5"/>
            // yields its end tag here and stops the import.
            xml.readNext();
            if (!xml.isCharacters()) {
                log += QStringLiteral("There were no characters for keyid \"%1\" \n").arg(id);
                return 0;
            }
            const QString value = xml.text().toString();
            // A reference into the map, so the assignments below store the result, while the type
            // it holds now selects the conversion.
            QVariant& current = map[key];
            switch (current.typeId()) {
                case QMetaType::Int: {
                    // Whole numbers are tried first; text such as "12.7" or "3000000000" fails
                    // toInt and goes through double and SaturatedInt instead.
                    int i = value.toInt(&ok);
                    if (!ok) {
                        const double d = value.toDouble(&ok);
                        // NaN and infinity keep the value the import started from.
                        if (ok && !std::isfinite(d))
                            continue;
                        // The 0 is only a placeholder: when ok is false the function returns
                        // before it could be stored.
                        i = ok ? SaturatedInt(d) : 0;
                    }
                    if (!ok) {
                        log += QStringLiteral("could not convert \"%1\" to int for key %2\n")
                                   .arg(value)
                                   .arg(key);
                        return 0;
                    }
                    current = i;
                    break;
                }
                case QMetaType::Double: {
                    const double d = value.toDouble(&ok);
                    if (!ok) {
                        log += QStringLiteral("could not convert \"%1\" to double for key %2\n")
                                   .arg(value)
                                   .arg(key);
                        return 0;
                    }
                    current = d;
                    break;
                }
                case QMetaType::QString:
                    current = value;
                    break;
                case QMetaType::Bool:
                    // Everything except empty text, "0" and "false" in whatever case counts as
                    // true, so "no" and "0.0" both give true.
                    current = !(value.isEmpty() || value == "0" ||
                                value.compare("false", Qt::CaseInsensitive) == 0);
                    break;
                // Other types, the locale maps among them, keep their prepared value; their text
                // comes from the setting and lang elements.
                default:
                    break;
            }
        }
    }
    // A parse error also ends the loop above, so this test is what separates malformed text from a
    // complete read.
    if (xml.hasError()) {
        log += QStringLiteral("Error found while trying to read setting\n");
        return 0;
    }
    return 1;
}

void Filter::AdaptImportedSetting(ParameterMap&, const QString&) const {}

}  // namespace pigmora
