// Speed of a preset group where the user feels it: the first member change of a named preset,
// which turns it custom and rebuilds the preset menu from both folders, with 200 user presets
// in the group's folder. The push of the named preset that each round needs first is measured
// on its own, so the change costs the difference. A Qt Test benchmark program; ctest does not
// run it.
#include <QApplication>
#include <QTest>

#include "app/BaseGraphicsApplication.h"
#include "tests/support/TemporaryUserFolders.h"
#include "tests/ui/controls/PresetTestSupport.h"
#include "ui/controls/CustomSlider.h"

namespace pigmora {

class PresetBenchmarks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        roots_ = std::make_unique<test::PresetRoots>();
        test::PresetRoots::Write(roots_->factoryRoot, "Colors", "Warm", "Warm tones",
                                 {{"COsb"_key, 40}, {"COcb"_key, 5}});
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("Preset %1").arg(i, 3, 10, QLatin1Char('0'));
            test::PresetRoots::Write(roots_->userRoot, "Colors", name, name,
                                     {{"COsb"_key, i % 100}, {"COcb"_key, i % 50}}, QString(),
                                     QStringLiteral("a description"));
        }
        group_ = std::make_unique<test::PresetGroupFixture>(&window_);
    }
    void cleanupTestCase() {
        group_.reset();
        roots_.reset();
    }

    void PushNamedPreset() {
        QBENCHMARK {
            group_->box->SetValueWithKey("PRco"_key, QStringLiteral("Factory: Warm"));
        }
        group_->values.clear();
    }

    void PushNamedPresetThenFirstMemberChange() {
        CustomSlider* slider = group_->saturation->Slider();
        QBENCHMARK {
            group_->box->SetValueWithKey("PRco"_key, QStringLiteral("Factory: Warm"));
            slider->setValue((slider->value() + 1) % 100);
        }
        group_->values.clear();
        QCOMPARE(group_->box->Preset().m_Kind, CustomPreset);
    }

private:
    test::FakePresetWindow window_;
    std::unique_ptr<test::PresetRoots> roots_;
    std::unique_ptr<test::PresetGroupFixture> group_;
};

}  // namespace pigmora

int main(int argc, char** argv) {
    auto home = pigmora::test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    pigmora::BaseGraphicsApplication app(argc, argv);
    pigmora::PresetBenchmarks benchmarks;
    return QTest::qExec(&benchmarks, argc, argv);
}

#include "PresetBenchmarks.moc"
