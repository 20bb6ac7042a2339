// Reads and writes settings: named parameter sets stored as XML (".f1s" files, or text kept
// in the preferences and undo steps), with their name, category and description in several
// languages. Values are converted to the type the parameter registry gives each key; keys it
// does not know are skipped. Holds no state; GUI thread.
//
// A read that fails (unreadable file, bad XML, a bad key id, another format version) leaves
// the caller's map exactly as it was. A write goes to a temporary file that replaces the
// target only when everything was written, so a failed write keeps the old file.
#pragma once

#include <QString>

#include "filter/ParameterMap.h"

namespace pigmora {

class SettingFile {
public:
    // True when the setting was read and a language could be chosen. On success the map
    // holds the setting's values over what it held before; when only the language is
    // missing the values are kept and the result is false. A file larger than
    // kMaximumSettingFileBytes is refused before it is read. problem, when given, receives why a
    // file was not read (empty when it was, or when only the language is missing).
    bool Read(const QString& path, ParameterMap& map, QString* problem = nullptr) const;
    bool ReadFromString(const QString& text, ParameterMap& map) const;
    // Name, category and description in the chosen language, when the file is a setting of
    // this product and of the expected filter (or preset group).
    bool ReadHeader(const QString& path, const QString& filterId, QString& name, QString& category,
                    QString& description) const;
    // False when the file could not be written completely; the old file then stays.
    bool Write(const QString& path, const ParameterMap& map, const QString& filterId) const;
    // Also writes 'SEus' and 'SEmo', which files never carry.
    bool WriteToString(QString& text, const ParameterMap& map,
                       const QString& filterId = QStringLiteral("Pigmora")) const;
    // Sets 'SEna', 'SEca' and 'SEde' from the language maps: the running locale, else
    // "en_US", else the first locale; false when 'SEls' holds none.
    bool SelectLanguage(ParameterMap& map) const;
};

// The format version every setting carries.
constexpr int kSettingFormatVersion = 1;
// Far more than any setting the window writes (a mask of 100,000 strokes takes about 14 MB),
// so a larger file is no setting and is not read into memory.
constexpr qint64 kMaximumSettingFileBytes = qint64(64) << 20;

}  // namespace pigmora
