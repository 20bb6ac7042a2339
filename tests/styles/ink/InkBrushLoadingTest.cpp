#include <gtest/gtest.h>

#include <new>

#include "image/RenderException.h"
#include "styles/common/MediumSetup.h"
#include "styles/ink/InkSetupTask.h"

namespace pigmora {
namespace {

constexpr BrushTextureFile kFiles[] = {
    {0, 0, "InkBrush1-00.png"}, {0, 0, "InkBrush1-01.png"}, {0, 0, "InkBrush1-02.png"},
    {0, 1, "InkBrush1-10.png"}, {1, 0, "InkBrush2-00.png"}, {1, 1, "InkBrush2-10.png"},
};

// A sink that fails with the given exception at its n-th report.
template <typename E>
class FailingSink : public ProgressUpdateSink {
public:
    explicit FailingSink(int at) : at_(at) {}
    void Update(double) override {
        if (reports_++ == at_)
            throw E();
    }

private:
    int at_;
    int reports_ = 0;
};

// An abort or a lack of memory while the brushes load keeps its kind, so the run ends as
// cancelled or out of memory, not as a plain error; either way no part-filled list is kept.
TEST(InkBrushLoading, KeepsAbortsAndLackOfMemoryAndLeavesNoPartialList) {
    std::shared_ptr<TextureList> list;
    FailingSink<RenderAbortException> aborting(1);
    EXPECT_THROW(LoadBrushTextures(list, kInkBrushGroups, kInkBrushKinds, kFiles, 6, aborting),
                 RenderAbortException);
    EXPECT_FALSE(list);
    FailingSink<std::bad_alloc> full(0);
    EXPECT_THROW(LoadBrushTextures(list, kInkBrushGroups, kInkBrushKinds, kFiles, 6, full),
                 std::bad_alloc);
    EXPECT_FALSE(list);
    const BrushTextureFile missing[] = {{0, 0, "InkBrush1-00.png"}, {0, 0, "NoSuchBrush.png"}};
    FailingSink<RenderException> quiet(-1);
    EXPECT_THROW(LoadBrushTextures(list, kInkBrushGroups, kInkBrushKinds, missing, 2, quiet),
                 RenderException);
    EXPECT_FALSE(list);
    LoadBrushTextures(list, kInkBrushGroups, kInkBrushKinds, kFiles, 6, quiet);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetBrushTexture(0)->GetTextures(0).size(), 3u);
    EXPECT_EQ(list->GetBrushTexture(0)->GetTextures(1).size(), 1u);
    EXPECT_EQ(list->GetBrushTexture(1)->GetTextures(0).size(), 1u);
}

}  // namespace
}  // namespace pigmora
