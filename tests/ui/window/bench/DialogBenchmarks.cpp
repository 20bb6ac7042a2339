// Speed of the product dialog: building and first showing it (every medium's panels, about 170
// controls, 16 preset groups that each list both preset folders), and one medium switch as the
// user makes it (the hub switches the panels, then the whole map is pushed into the controls).
// A Qt Test benchmark program; ctest does not run it. Run it with -iterations N or let
// QBENCHMARK choose.
#include <QApplication>
#include <QTest>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "tests/support/TemporaryUserFolders.h"
#include "tests/ui/window/FakeBatchHost.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/window/PigmoraDialog.h"

namespace pigmora {
namespace {

class BenchDialog : public PigmoraDialog {
public:
    using PigmoraDialog::m_Controls;
    using PigmoraDialog::m_RedrawTimer;
    using PigmoraDialog::PigmoraDialog;
};

}  // namespace

class DialogBenchmarks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallPigmoraFilterMaker();
        RegisterMedia();
    }

    void BuildAndShowTheDialog() {
        test::FakeBatchHost host(1);
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        int controls = 0;
        int groups = 0;
        QBENCHMARK {
            BenchDialog dialog;
            dialog.PrepareForDisplay();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QApplication::processEvents();
            controls = int(dialog.findChildren<ParameterControl*>().size());
            groups = int(dialog.findChildren<PresetGroupbox*>().size());
        }
        qInfo("%d controls, %d preset groups", controls, groups);
        DeleteGeneralFilter(general);
    }

    void SwitchTheMedium() {
        test::FakeBatchHost host(1);
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        {
            BenchDialog dialog;
            dialog.PrepareForDisplay();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QApplication::processEvents();
            dialog.m_RedrawTimer.stop();
            ParameterControl* mode = dialog.m_Controls.value("FiMO"_key);
            bool pencil = false;
            QBENCHMARK {
                pencil = !pencil;
                emit mode->ValueChanged("FiMO"_key, pencil ? "FiPS"_key : "FiOP"_key);
            }
        }
        DeleteGeneralFilter(general);
    }
};

}  // namespace pigmora

int main(int argc, char** argv) {
    const auto home = pigmora::test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    pigmora::BaseGraphicsApplication app(argc, argv);
    pigmora::DialogBenchmarks benchmarks;
    return QTest::qExec(&benchmarks, argc, argv);
}

#include "DialogBenchmarks.moc"
