// Helpers of the settings tests: fresh factory and user folders with setting files and a
// general filter over a fake host.
#pragma once

#include <QLocale>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "filter/GeneralFilter.h"
#include "filter/ParameterMap.h"
#include "platform/AppFolders.h"
#include "support/DialogAnswerer.h"
#include "support/FakeHostAdapter.h"
#include "support/ScopedEnvironment.h"
#include "ui/common/EditSettingsDlg.h"

namespace pigmora::test {

// A setting name whose file (no category) fits the file system's name limit while the
// temporary file an atomic write goes through does not, nor does a file with a category
// prefix: every write to it fails, the file itself can be made (WriteSetting) and stays.
inline const QString kUnwritableName = QString(246, 'w');

// Every key and value of the preferences store, to compare a store before and after. The
// colour controls keep their own history of the colours picked in them beside the
// preferences; it is left out.
QMap<QString, QVariant> StoreContents();

// Empties the preferences store for a test's lifetime and again afterwards.
class ScopedEmptyStore {
public:
    ScopedEmptyStore();
    ~ScopedEmptyStore();
    ScopedEmptyStore(const ScopedEmptyStore&) = delete;
    ScopedEmptyStore& operator=(const ScopedEmptyStore&) = delete;
};

// Makes a locale the default for the test's lifetime (the trees sort and name settings for
// it), putting the previous one back afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~ScopedLocale() { QLocale::setDefault(previous_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale previous_;
};

// A general filter of the product over a fake host, with the settings roots in fresh folders:
// factory settings under factoryFolder, user settings under userFolder (both per filter).
class SettingsFixture {
public:
    SettingsFixture();
    ~SettingsFixture();

    // Writes a setting of the product's filter with one distinguishing value ('BEsi').
    QString WriteSetting(const QString& folder, const QString& category, const QString& name,
                         int brushSize, const QVariantMap& extraNames = {});
    GeneralFilter* Global() const { return GeneralFilter::Instance(); }

    QTemporaryDir common, user;
    ScopedEnvironment commonEnvironment{"PIGMORA_COMMON_APPDATA", common.path()};
    ScopedEnvironment userEnvironment{"PIGMORA_USER_APPDATA", user.path()};
    QString factoryRoot, userRoot, factoryFolder, userFolder;
    FakeHostAdapter host;
    IGeneralFilter* general = nullptr;
};

}  // namespace pigmora::test
