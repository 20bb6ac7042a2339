// Building a filter window's worth of parameter controls: 170 controls of every kind, laid
// out in one panel and shown under the offscreen platform, then destroyed.
//   QT_QPA_PLATFORM=offscreen pigmora_controls_bench
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"

namespace pigmora {

// Times the whole life of a panel of mixed parameter controls. Qt Test calls the private slot,
// which fills a fresh panel from the static factory, shows it, handles the pending events and lets
// the panel go, all inside the measured block.
class ControlsBenchmark : public QObject {
    Q_OBJECT

private slots:
    void Build170Controls() {
        constexpr int kControls = 170;
        // The block may run several times, so each pass builds its own panel. The layout makes
        // every control a child of the panel, so the unique_ptr deletes them all at the closing
        // brace, within the measured time.
        QBENCHMARK {
            auto panel = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(panel.get());
            for (int i = 0; i < kControls; ++i)
                layout->addWidget(Make(i));
            panel->show();
            QCoreApplication::processEvents();
        }
    }

private:
    // Returns a control without a parent; the caller must give it one or delete it. The kind
    // follows from i modulo 8, so of 170 controls kinds 0 and 1 occur 22 times and the others 21.
    static ParameterControl* Make(int i) {
        // The shift binds before the or: i fills the low bits, so keys stay distinct while i is
        // below 2^24.
        const int key = 'B' << 24 | i;
        switch (i % 8) {
            case 0: {
                auto* list = new ListBoxControl(key, "List", "tip");
                for (int v = 1; v <= 5; ++v)
                    list->AddItem(QString::number(v), v);
                return list;
            }
            case 1:
                return new IntSliderControl(key, "Slider", "tip", -100, 100);
            case 2:
                return new BrushSliderControl(key, "Brush", "tip", 1, 500);
            case 3:
                return new CheckboxControl(key, "Check", "tip");
            case 4: {
                auto* radio = new RadioGroupControl(key, "Radio", "tip", 2, 2);
                for (int v = 1; v <= 4; ++v)
                    radio->AddButton(v, QString::number(v));
                return radio;
            }
            case 5:
                return new ColorControl(key, "Colour", "tip", true);
            case 6:
                // Alternates the flag between successive rotation controls: true for i = 6, false
                // for 14, true for 22.
                return new RotationControl(key, "Angle", "tip", i % 16 == 6);
            default:
                return new RandomSeedControl(key, 1);
        }
    }
};

}  // namespace pigmora

QTEST_MAIN(pigmora::ControlsBenchmark)
#include "ControlsBenchmark.moc"
