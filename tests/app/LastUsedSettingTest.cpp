/*
 * Checks which setting a run starts from: the one stored last, the factory default file, or the
 * filter's own defaults when neither can be had. Each test arranges the stored text or the folder
 * of the factory file, calls LoadStartSetting and looks at both the reported source and the
 * values. QSettings and the environment variable are shared by the whole process, so they are
 * cleared or put back around each use.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "app/LastUsedSetting.h"
#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "platform/AppFolders.h"
#include "render/Pigmora.h"
#include "tests/support/FakeHostAdapter.h"

namespace pigmora {
namespace {

class LastUsedSettingTest : public ::testing::Test {
protected:
    // The maker has to be installed before the filters are created through it. Stored settings are
    // removed here and again in TearDown, so a test neither inherits nor leaves any.
    void SetUp() override {
        InstallPigmoraFilterMaker();
        general_ = CreateGeneralFilter(&host_, 0);
        ASSERT_NE(general_, nullptr);
        filter_ = CreateFilter(0);
        QSettings().remove("FilterDialog");
    }
    void TearDown() override {
        QSettings().remove("FilterDialog");
        DeleteGeneralFilter(general_);
    }
    // The filter's built-in values, without any file or stored setting.
    ParameterMap Defaults() const {
        ParameterMap map;
        filter_->ResetParameters(map);
        return map;
    }
    test::FakeHostAdapter host_;
    IGeneralFilter* general_ = nullptr;
    std::shared_ptr<Filter> filter_;
};

TEST_F(LastUsedSettingTest, TheStoredSettingWinsOverTheFactoryDefault) {
    const StartSetting first = LoadStartSetting(*filter_);
    EXPECT_EQ(first.source, StartSettingSource::FactoryDefault);

    ParameterMap chosen = Defaults();
    // 61 serves as a mark: finding it again after loading shows that the stored values were used.
    chosen.insert("PTbs"_key, 61);
    ASSERT_TRUE(StoreLastUsedSetting(chosen));
    EXPECT_EQ(QSettings().value("FilterDialog/Last Mode").toString(), "Pigmora");
    const StartSetting stored = LoadStartSetting(*filter_);
    EXPECT_EQ(stored.source, StartSettingSource::LastUsed);
    EXPECT_EQ(stored.parameters.value("PTbs"_key).toInt(), 61);
}

TEST_F(LastUsedSettingTest, AnUnreadableStoredTextOrAMissingFactoryFileFallsBack) {
    // Text that does not parse counts as no stored setting, so loading goes on to the factory
    // file.
    QSettings().setValue("FilterDialog/Pigmora/last used", "<not a setting");
    EXPECT_EQ(LoadStartSetting(*filter_).source, StartSettingSource::FactoryDefault);

    QTemporaryDir empty;
    const QByteArray saved = qgetenv("PIGMORA_COMMON_APPDATA");
    // Points the common folder at an empty directory, where no factory file can be found. The old
    // value is put back before the checks, so a failing one cannot leave it changed.
    qputenv("PIGMORA_COMMON_APPDATA", empty.path().toLocal8Bit());
    const StartSetting start = LoadStartSetting(*filter_);
    qputenv("PIGMORA_COMMON_APPDATA", saved);
    EXPECT_EQ(start.source, StartSettingSource::FilterDefaults);
    EXPECT_EQ(start.parameters, Defaults());
}

// A factory file without languages of its own still renders its values, and says so.
TEST_F(LastUsedSettingTest, AFactoryFileWithoutLanguagesStillGivesItsValues) {
    QTemporaryDir common;
    const QString folder = common.path() + "/" + CompanyName() + "/" + ProductNameAndVersion();
    // The file has to lie exactly where loading looks for it, so the path comes from the same
    // naming functions, and its folders are created first.
    const QString path = MakeSettingFilePath("Factory Default", QString(), folder, "Pigmora");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sets a single parameter and has no language entries. Placeholder %1 takes the set name and
    // %2 the parameter key as a number.
    file.write(QString("<?xml version=\"1.0\"?><setting set=\"%1\" filter=\"Pigmora\" "
                       "kvxml_version=\"1\"><parameters><param keyid=\"%2\">61</param>"
                       "</parameters></setting>")
                   .arg(ProductNameAndVersion())
                   .arg(int("PTbs"_key))
                   .toUtf8());
    file.close();
    const QByteArray saved = qgetenv("PIGMORA_COMMON_APPDATA");
    qputenv("PIGMORA_COMMON_APPDATA", common.path().toLocal8Bit());
    const StartSetting start = LoadStartSetting(*filter_);
    qputenv("PIGMORA_COMMON_APPDATA", saved);
    EXPECT_EQ(start.source, StartSettingSource::FactoryDefault);
    EXPECT_EQ(start.parameters.value("PTbs"_key).toInt(), 61);
}

}  // namespace
}  // namespace pigmora
