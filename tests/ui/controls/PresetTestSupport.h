// Helpers of the preset group tests and benchmark: factory and user settings roots in fresh
// folders, preset files written into them, a window stand-in with its two flags, and a group
// with three member controls whose every emission is recorded.
#pragma once

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVariantMap>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/IPresetGroupWindow.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/SliderControl.h"

QT_BEGIN_NAMESPACE
// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{\"" << texts.join("\", \"").toStdString() << "\"}";
}
QT_END_NAMESPACE

namespace pigmora::test {

class FakePresetWindow : public IPresetGroupWindow {
public:
    bool IsRestoringUndoStep() const override { return restoring; }
    bool IsCopyingToControls() const override { return copying; }
    bool restoring = false;
    bool copying = false;
};

// Both settings roots in temporary folders (the factory one installed), the registry filled,
// and the global filter over the fake host.
class PresetRoots {
public:
    PresetRoots() {
        QDir().mkpath(common.path() + "/Corvane/Pigmora 3");
        PigmoraFilterDescription().InitParameters();
        factoryRoot = FactorySettingsFolder();
        userRoot = UserSettingsFolder();
    }

    // A preset file below root/group, named `name` in the system locale (and in any further
    // locales given), holding `values`.
    static QString Write(const QString& root, const QString& group, const QString& file,
                         const QString& name, const ParameterMap& values,
                         const QString& filterName = {}, const QString& description = {},
                         const QVariantMap& otherNames = {}) {
        QDir().mkpath(root + "/" + group);
        ParameterMap map = values;
        QVariantMap names = otherNames;
        names.insert(QLocale::system().name(), name);
        QVariantMap descriptions, categories;
        descriptions.insert(QLocale::system().name(), description);
        categories.insert(QLocale::system().name(), QStringLiteral("Kept"));
        map.insert("SEls"_key, names);
        map.insert("SElc"_key, categories);
        map.insert("SEld"_key, descriptions);
        const QString path = MakeSettingFilePath(file, QString(), root, group);
        SettingFile().Write(path, map, filterName.isEmpty() ? group : filterName);
        return path;
    }
    static void WriteGarbage(const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("<setting><unfinished");
    }

    QTemporaryDir common, user;
    ScopedEnvironment commonEnvironment{"PIGMORA_COMMON_APPDATA", common.path()};
    ScopedEnvironment userEnvironment{"PIGMORA_USER_APPDATA", user.path()};
    GeneralFilterScope scope;
    QString factoryRoot, userRoot;
};

// A "Colors" group ('PRco') on a page: saturation 'COsb' and contrast 'COcb' sliders and the
// automatic colours check box 'PSau', which echoes values pushed into it.
struct PresetGroupFixture {
    explicit PresetGroupFixture(IPresetGroupWindow* window,
                                const QString& group = QStringLiteral("Colors"))
        : box(new PresetGroupbox("PRco"_key, "DSco"_key, window, "Colors", "Select the preset",
                                 group, true)),
          saturation(new IntSliderControl("COsb"_key, "Saturation", "tip", 0, 100)),
          contrast(new IntSliderControl("COcb"_key, "Contrast", "tip", -100, 100)),
          automatic(new CheckboxControl("PSau"_key, "Automatic", "tip")),
          values(box, &PresetGroupbox::ValueChanged),
          undoSteps(box, &PresetGroupbox::AddUndoStep) {
        box->AddParameterControl(saturation, true);
        box->AddParameterControl(contrast, true);
        box->AddParameterControl(automatic, true);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(box);
    }
    // "KEY=value" of every ValueChanged since the last call.
    QStringList Emitted() {
        QStringList texts;
        for (const QList<QVariant>& args : values)
            texts.append(KeyToText(args.at(0).toInt()) + "=" + args.at(1).toString());
        values.clear();
        return texts;
    }

    QWidget page;
    PresetGroupbox* box;
    IntSliderControl* saturation;
    IntSliderControl* contrast;
    CheckboxControl* automatic;
    QSignalSpy values;
    QSignalSpy undoSteps;
};

}  // namespace pigmora::test
