#include "styles/common/PaintPasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filter/MaskBrushStroke.h"
#include "image/ImageImpl.h"

namespace pigmora {
namespace {

// The base pass and one drawn mask layer, each with dabs of its own sides, and lists to look
// up: a stroke per pass and an edge path on the base.
struct Passes {
    std::shared_ptr<Image<unsigned char>> texture = std::make_shared<Image<unsigned char>>(
        PixelFormat(kColorSpaceGray, 1, false), Rect(0, 0, 8, 8));
    LayerSet layers;

    Passes() {
        texture->Fill(200);
        layers.AddLayer(ParameterMap());
        layers.masks[0]->strokes.push_back(std::make_shared<MaskBrushStroke>(0.5f, 0.5f, 0.5f));
    }

    PaintStrokeLists::PassRecipesOf RecipesOf() const {
        return [this](const ParameterMap* layer) {
            const int side = layer ? 9 : 5;
            PassRecipes r;
            for (int k = 0; k < 2; ++k) {
                DabRecipe d;
                d.kind = DabKind::kInk;
                d.texture = texture;
                d.side = side + k;
                (k == 0 ? r.quads : r.paths).push_back(d);
            }
            return r;
        };
    }

    static void Fill(PaintStrokeLists& lists) {
        StrokeRecord s;
        s.x = 10;
        s.y = 12;
        s.size = 4;
        s.dx = 6;
        lists.strokes = {s};
        lists.layerStrokes = {{s, s}};
        StrokePath path;
        path.width = 3;
        path.points = {{1, 1}, {4, 2}, {7, 5}, {9, 9}};
        lists.edgePaths = {path};
        lists.layerEdgePaths.resize(1);
    }
};

// The dabs made before any list is filled (as a setup makes them beside the placement) and the
// lookups made after are those PreparePasses makes at once, the mask layer's included.
TEST(PaintPasses, DabsBeforeTheListsAndLookupsAfterAreThoseMadeAtOnce) {
    const Passes passes;
    PaintStrokeLists whole, parts;
    whole.textures = parts.textures = std::make_shared<TextureList>(1, 1);
    Passes::Fill(whole);
    whole.PreparePasses(passes.layers, 1.5f, passes.RecipesOf());

    parts.PreparePasses(PassPart::kDabs, passes.layers, 1.5f, passes.RecipesOf());
    Passes::Fill(parts);
    parts.PreparePasses(PassPart::kLookups, passes.layers, 1.5f, passes.RecipesOf());

    ASSERT_EQ(whole.dabs.Size(), 4u);
    EXPECT_EQ(parts.dabs.Size(), whole.dabs.Size());
    const ParameterMap layerParameters;
    for (const ParameterMap* layer : {static_cast<const ParameterMap*>(nullptr), &layerParameters})
        for (const PassRecipes& r : {passes.RecipesOf()(layer)})
            for (const auto* list : {&r.quads, &r.paths})
                for (const DabRecipe& d : *list)
                    EXPECT_NE(parts.dabs.Find(d), nullptr) << d.side;
    ASSERT_EQ(parts.lookups.size(), whole.lookups.size());
    ASSERT_EQ(parts.lookups.size(), 2u);
    for (std::size_t pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(parts.lookups[pass].strokes.StrokeCount(), pass == 0 ? 1u : 2u);
        EXPECT_EQ(parts.lookups[pass].strokes.StrokeCount(),
                  whole.lookups[pass].strokes.StrokeCount());
        EXPECT_NE(parts.LookupsOf(int(pass))->paths.For(
                      pass == 0 ? parts.edgePaths : parts.LayerEdgePaths(0), 1.5f),
                  nullptr);
    }
}

}  // namespace
}  // namespace pigmora
