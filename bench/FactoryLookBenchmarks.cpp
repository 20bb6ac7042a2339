// Final renders of the 12-megapixel test photo with every factory look as it ships, read from
// the factory settings folder: 8 bits, all threads, input megapixels per second. Beside one
// another, the looks of a medium show what each costs over the medium's fastest look.
#include <stdexcept>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "filter/FilterFactory.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"
#include "styles/Media.h"
#include "tools/factory_settings/FactoryLibrary.h"

namespace pigmora::bench {
namespace {

CaseResult LookCase(const FactoryLook& look, const std::string& photo, int threads, int repeat) {
    RegisterMedia();
    InstallPigmoraFilterMaker();
    std::shared_ptr<Filter> filter = CreateFilter(0);
    ParameterMap parameters;
    filter->ResetParameters(parameters);
    const QString path = MakeSettingFilePath(look.name, look.category, FactorySettingsFolder(),
                                             filter->GetFilterID());
    if (!SettingFile().Read(path, parameters))
        throw std::runtime_error("cannot read " + path.toStdString());
    const auto image = Load<unsigned char>(photo);
    auto input = std::make_shared<KVImageBuffer>(image->buffer);
    auto output = std::make_shared<KVImageBuffer>(input->rect, 1, 3);
    const Rect r = input->rect;
    return Time(double(r.Area()) / 1e6, repeat, [&] {
        RenderContext context(nullptr, nullptr, filter, 1.0, threads != 1, parameters,
                              PixelFormat::RGB(), r, r, r, kPurposeFinal, input, output, nullptr,
                              nullptr);
        if (!RenderFinalImage(context).IsSuccess())
            throw std::runtime_error("render failed");
    });
}

const bool registered = [] {
    const std::string photo =
        std::string(PIGMORA_TESTDATA_DIR) + "/large/sunset_by_Aitzol_Berasategi.jpg";
    for (const FactoryLook& look : FactoryLooks()) {
        const std::string name =
            (look.category.isEmpty() ? look.name : look.category + "/" + look.name).toStdString();
        Register({"factory/" + name + "/12MP/8bit", photo, 0,
                  [look](const std::string& p, int threads, int repeat) {
                      return LookCase(look, p, threads, repeat);
                  }});
    }
    return true;
}();

}  // namespace
}  // namespace pigmora::bench
