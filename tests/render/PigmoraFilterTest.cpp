// The product filter as the factory makes it: its own two empty pipelines, pointing back at
// it, and the registry filled before anyone sees the filter.
#include <gtest/gtest.h>

#include "filter/FilterFactory.h"
#include "filter/ParameterRegistry.h"
#include "render/Pigmora.h"

namespace pigmora {
namespace {

class PigmoraFilterTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPigmoraFilterMaker(); }
};

template <typename T>
void ExpectEmptyPipelineOf(RenderPipeline<T>* pipeline, Filter* owner) {
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->filter, owner);
    EXPECT_TRUE(pipeline->stages.empty());
    auto* pigmora = dynamic_cast<PigmoraRenderPipeline<T>*>(pipeline);
    ASSERT_NE(pigmora, nullptr);
    EXPECT_EQ(pigmora->data, nullptr);
    EXPECT_EQ(pigmora->styleCode, 0);
}

TEST_F(PigmoraFilterTest, IdZeroGivesTheProductFilterWithTwoEmptyPipelines) {
    const std::shared_ptr<Filter> filter = CreateFilter(0);
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(dynamic_cast<Pigmora*>(filter.get()), nullptr);
    EXPECT_EQ(filter->GetFilterID(), "Pigmora");
    EXPECT_EQ(filter->FilterIdNumber(), 0);
    ExpectEmptyPipelineOf(filter->GetPipeline8(), filter.get());
    ExpectEmptyPipelineOf(filter->GetPipeline16(), filter.get());
    EXPECT_NE(static_cast<void*>(filter->GetPipeline8()),
              static_cast<void*>(filter->GetPipeline16()));
    // The factory entered the parameters before handing the filter out.
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    EXPECT_EQ(registry.GetType("FiMO"_key), kParameterInt);
    EXPECT_EQ(registry.GetType("NLnl"_key), kParameterBool);
    EXPECT_EQ(registry.GetType("SEls"_key), kParameterLocaleMap);
}

TEST_F(PigmoraFilterTest, EveryCallMakesAnIndependentFilter) {
    std::shared_ptr<Filter> first = CreateFilter(0);
    std::shared_ptr<Filter> second = CreateFilter(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetPipeline8(), second->GetPipeline8());
    EXPECT_NE(first->GetPipeline16(), second->GetPipeline16());
    EXPECT_EQ(second->GetPipeline8()->filter, second.get());

    // The last holder destroys the filter; the other one is untouched.
    const std::weak_ptr<Filter> watch = first;
    std::shared_ptr<Filter> holder = first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    holder.reset();
    EXPECT_TRUE(watch.expired());
    ExpectEmptyPipelineOf(second->GetPipeline16(), second.get());
}

TEST_F(PigmoraFilterTest, OtherIdsGiveNoFilter) {
    for (int id : {1, -1, 2, 1000}) {
        EXPECT_EQ(CreateFilter(id), nullptr) << id;
    }
}

}  // namespace
}  // namespace pigmora
