/*
 * Turns a parameter map into an XML setting and back. Both write calls share WriteSetting, which
 * puts the languages first and then the parameters as key number and text. Both read calls parse
 * into a copy of the caller's map through ReadParameters, replace the map only when that succeeds,
 * and then let SelectLanguage pick the texts to show. ReadHeader collects just the languages, in a
 * map of its own. File reads go through OpenSettingFile, which applies the size limit.
 */
#include "filter/SettingFile.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

#include "filter/ParameterRegistry.h"
#include "platform/AppFolders.h"
#include "platform/RegularFile.h"

namespace pigmora {

namespace {

constexpr ParameterKey kStyle = "FiMO"_key;
// SEls, SElc and SEld map a locale to its name, category and description; SEna, SEca and SEde hold
// the texts chosen for one locale. Files carry keys as numbers, so a changed key no longer matches
// settings already written.
constexpr ParameterKey kNames = "SEls"_key;
constexpr ParameterKey kCategories = "SElc"_key;
constexpr ParameterKey kDescriptions = "SEld"_key;
constexpr ParameterKey kName = "SEna"_key;
constexpr ParameterKey kCategory = "SEca"_key;
constexpr ParameterKey kDescription = "SEde"_key;
constexpr ParameterKey kUserSetting = "SEus"_key;
constexpr ParameterKey kModified = "SEmo"_key;

// A missing or unreadable attribute leaves ok false and counts as a wrong version; "1" and "1.0"
// both pass.
bool IsVersionOne(const QXmlStreamAttributes& attributes) {
    bool ok = false;
    const double v = attributes.value("kvxml_version").toString().toDouble(&ok);
    return ok && v == 1.0;
}

void WriteSetting(QXmlStreamWriter& xml, const ParameterMap& map, const QString& filterId,
                  bool toFile) {
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement("setting");
    xml.writeAttribute("set", ProductNameAndVersion());
    xml.writeAttribute("filter", filterId);
    xml.writeAttribute("kvxml_version", QString::number(kSettingFormatVersion));

    xml.writeStartElement("languages");
    const QVariantMap names = map.value(kNames).toMap();
    const QVariantMap categories = map.value(kCategories).toMap();
    const QVariantMap descriptions = map.value(kDescriptions).toMap();
    // The names decide which locales are written; one without a category or description gets an
    // empty attribute.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        xml.writeEmptyElement("lang");
        xml.writeAttribute("locale", it.key());
        xml.writeAttribute("name", it.value().toString());
        xml.writeAttribute("category", categories.value(it.key()).toString());
        xml.writeAttribute("desc", descriptions.value(it.key()).toString());
    }
    xml.writeEndElement();

    xml.writeStartElement("parameters");
    const bool hasStyle = map.contains(kStyle);
    const int style = map.value(kStyle).toInt();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const ParameterKey key = it.key();
        // With a style in the map, keys that do not apply to it are left out; without one, debug
        // parameters are.
        if (hasStyle ? !registry.AppliesToStyle(key, style) : registry.IsDebugParameter(key)) {
            continue;
        }
        // The three maps already stand in the languages element, and SelectLanguage fills in name
        // and category again after a read.
        if (key == kNames || key == kCategories || key == kDescriptions || key == kCategory ||
            key == kName) {
            continue;
        }
        if (toFile && (key == kUserSetting || key == kModified))
            continue;
        const QString displayName = registry.GetDisplayName(key);
        if (!displayName.isEmpty())
            xml.writeComment(displayName);
        xml.writeStartElement("param");
        xml.writeAttribute("keyid", QString::number(key));
        xml.writeCharacters(it.value().toString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
}

// Stores one language entry of a "lang" element into the three language maps.
void StoreLanguage(const QXmlStreamAttributes& a, ParameterMap& map) {
    const QString locale = a.value("locale").toString();
    const QString name = a.value("name").toString();
    if (locale.isEmpty() || name.isEmpty())
        return;
    QVariantMap names = map.value(kNames).toMap();
    QVariantMap categories = map.value(kCategories).toMap();
    QVariantMap descriptions = map.value(kDescriptions).toMap();
    // All three maps get an entry for the locale, if only an empty text, so they stay in step. A
    // locale that comes twice keeps its last entry.
    names.insert(locale, name);
    categories.insert(locale, a.value("category").toString());
    descriptions.insert(locale, a.value("desc").toString());
    map.insert(kNames, names);
    map.insert(kCategories, categories);
    map.insert(kDescriptions, descriptions);
}

// Reads a setting document into map. False on an XML error, a key id that does not read or a
// format version other than 1.
bool ReadParameters(QXmlStreamReader& xml, ParameterMap& map) {
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("setting")) {
            if (!IsVersionOne(xml.attributes()))
                return false;
        } else if (name == QLatin1String("lang")) {
            StoreLanguage(xml.attributes(), map);
        } else if (name == QLatin1String("param")) {
            bool ok = false;
            const QString id = xml.attributes().value("keyid").toString();
            const uint bits = id.toUInt(&ok, 10);
            // toUInt also accepts leading blanks, so the first character must be a digit as well.
            // Numbers above 4294967295 already fail in toUInt.
            if (!ok || id.isEmpty() || !id.front().isDigit())
                return false;
            const ParameterKey key = ParameterKey(bits);
            xml.readNext();
            // An empty element has no text token, so its key keeps whatever value the map had.
            if (!xml.isCharacters())
                continue;
            const QString text = xml.text().toString();
            switch (registry.GetType(key)) {
                case kParameterString:
                    map.insert(key, text);
                    break;
                case kParameterInt: {
                    // Parsed as a double so that text like "12.0" is accepted too. Text that is no
                    // number is passed over without failing the read, unlike a bad key id.
                    const double d = text.toDouble(&ok);
                    if (ok)
                        map.insert(key, registry.HeldInt(key, d));
                    break;
                }
                case kParameterBool:
                    // Only the exact text "true" sets the flag; "1" or "True" reads as false.
                    map.insert(key, text == QLatin1String("true"));
                    break;
                case QMetaType::Double: {
                    const double d = text.toDouble(&ok);
                    if (ok)
                        map.insert(key, d);
                    break;
                }
                default:
                    break;
            }
        }
    }
    // atEnd is also true after an XML error, so the loop ends the same way for a broken document
    // and a complete one.
    return !xml.hasError();
}

// Setting and preset files are outside input: a FIFO or a device in their place must not hang
// the program or feed it for ever, and a file of gigabytes must not be read into memory.
bool OpenSettingFile(const QString& path, QFile& file, QString* problem) {
    RegularFile regular;
    OpenRegularFile(path, regular);
    if (regular.fd < 0) {
        if (problem)
            *problem = RegularFileProblem(regular);
        return false;
    }
    if (regular.size > quint64(kMaximumSettingFileBytes)) {
        if (problem)
            *problem = QStringLiteral("it holds %1 MB, more than the %2 MB any setting takes")
                           .arg(regular.size >> 20)
                           .arg(kMaximumSettingFileBytes >> 20);
        return false;
    }
    // AutoCloseHandle makes file close the descriptor it receives, so nothing else may close it.
    return file.open(regular.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

}  // namespace

bool SettingFile::SelectLanguage(ParameterMap& map) const {
    // Emptied before the languages are looked at, so a map without names does not keep the name
    // and category of an earlier setting.
    map.insert(kName, QString());
    map.insert(kCategory, QString());
    const QVariantMap names = map.value(kNames).toMap();
    if (names.isEmpty())
        return false;
    QString locale = QLocale().name();
    // Only the full locale name counts: running as de_AT with de_DE and en_US stored gives en_US;
    // with de_DE and fr_FR stored it gives de_DE, the first key in sorted order.
    if (!names.contains(locale))
        locale = names.contains("en_US") ? "en_US" : names.firstKey();
    map.insert(kName, names.value(locale).toString());
    map.insert(kCategory, map.value(kCategories).toMap().value(locale).toString());
    map.insert(kDescription, map.value(kDescriptions).toMap().value(locale).toString());
    return true;
}

bool SettingFile::Read(const QString& path, ParameterMap& map, QString* problem) const {
    if (problem)
        problem->clear();
    QFile file;
    if (!OpenSettingFile(path, file, problem))
        return false;
    QXmlStreamReader xml(&file);
    // Values are stored as they are met, so an error halfway would leave a mixture; the copy takes
    // it in place of the caller's map.
    ParameterMap work = map;
    if (!ReadParameters(xml, work)) {
        // ReadParameters also fails on well-formed XML, for the version or a key id; the reader's
        // error state tells the two cases apart.
        if (problem)
            *problem = xml.hasError()
                           ? QStringLiteral("it is not a setting file (%1)").arg(xml.errorString())
                           : QStringLiteral("it is not a setting of this format");
        return false;
    }
    map = work;
    return SelectLanguage(map);
}

bool SettingFile::ReadFromString(const QString& text, ParameterMap& map) const {
    QXmlStreamReader xml(text);
    ParameterMap work = map;
    if (!ReadParameters(xml, work))
        return false;
    map = work;
    return SelectLanguage(map);
}

// The outputs count only when the result is true: a file that does not open leaves them alone,
// while a setting of another filter clears name and category. The loop runs through the whole
// document, so an XML error after the languages still fails.
bool SettingFile::ReadHeader(const QString& path, const QString& filterId, QString& name,
                             QString& category, QString& description) const {
    QFile file;
    if (!OpenSettingFile(path, file, nullptr))
        return false;
    QXmlStreamReader xml(&file);
    ParameterMap header;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("setting")) {
            const QXmlStreamAttributes a = xml.attributes();
            if (!IsVersionOne(a))
                return false;
            // The set attribute holds product name and version together, so a setting written by
            // another version is turned down here. Read looks at neither attribute.
            if (a.value("set") != ProductNameAndVersion() || a.value("filter") != filterId) {
                name.clear();
                category.clear();
                return false;
            }
        } else if (xml.name() == QLatin1String("lang")) {
            StoreLanguage(xml.attributes(), header);
        }
    }
    name.clear();
    category.clear();
    if (xml.hasError() || !SelectLanguage(header))
        return false;
    name = header.value(kName).toString();
    category = header.value(kCategory).toString();
    description = header.value(kDescription).toString();
    return true;
}

bool SettingFile::Write(const QString& path, const ParameterMap& map,
                        const QString& filterId) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    WriteSetting(xml, map, filterId, true);
    // The writer's calls return nothing, so failed writes to the device are asked for here, before
    // commit could replace the target.
    if (xml.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SettingFile::WriteToString(QString& text, const ParameterMap& map,
                                const QString& filterId) const {
    // The writer appends to the string, so earlier contents would otherwise stand before the XML.
    text.clear();
    QXmlStreamWriter xml(&text);
    WriteSetting(xml, map, filterId, false);
    return true;
}

}  // namespace pigmora
