// A render texture shows each sprite as it looked when it was visited,
// whatever the sprite's kind: a change made after the visit, in the same
// frame, reaches the texture from the next visit on.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../DirectorRendererTest.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/PolygonInfo.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteBatchNode.h"

namespace stage2d {
namespace {

using test::Pixel;

// Quarters of four colours (row 0 at the top), so that a flip or a smaller
// rectangle changes what shows.
Texture2D* quarteredTexture() {
    const Pixel r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, w{255, 255, 255, 255};
    return test::makeTexture(4, 4, {r, r, g, g, r, r, g, g, b, b, w, w, b, b, w, w});
}

// A fan of four triangles around the picture's centre: five vertices, more
// than a quad holds.
PolygonInfo fanOverThePicture() {
    PolygonInfo mesh;
    const Vec2 corners[5] = {{2, 2}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
    mesh.triangles.verts = new V3F_C4B_T2F[5]{};
    for (int i = 0; i < 5; ++i) {
        V3F_C4B_T2F& v = mesh.triangles.verts[i];
        v.vertices = Vec3(corners[i].x, corners[i].y, 0);
        v.colors = Color4B(255, 255, 255, 255);
        v.texCoords = Tex2F(corners[i].x / 4, 1 - corners[i].y / 4);
    }
    mesh.triangles.indices = new unsigned short[12]{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    mesh.triangles.vertCount = 5;
    mesh.triangles.indexCount = 12;
    mesh.rect = Rect(0, 0, 4, 4);
    return mesh;
}

enum class Kind { Plain, NineSlice, Polygon, Batched };

struct Made {
    Node* visited;  // what is visited into the texture
    Sprite* sprite; // what the change is made to
};

// A sprite of the kind twice its size, centred in the 16 x 16 texture.
Made make(Kind kind, Texture2D* texture) {
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setScale(2);
    sprite->setPosition(8, 8);
    switch (kind) {
        case Kind::Plain:
            break;
        case Kind::NineSlice:
            sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
            sprite->setContentSize(Size(6, 5));
            break;
        case Kind::Polygon:
            sprite->setPolygonInfo(fanOverThePicture());
            break;
        case Kind::Batched: {
            SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
            batch->addChild(sprite);
            return {batch, sprite};
        }
    }
    return {sprite, sprite};
}

class RenderTextureSpriteLookTest : public test::DirectorRendererTest {
protected:
    void SetUp() override {
        DirectorRendererTest::SetUp();
        rt = RenderTexture::create(kView, kView);
        ASSERT_NE(rt, nullptr);
        rt->retain();
    }
    void TearDown() override {
        rt->release();
        DirectorRendererTest::TearDown();
    }

    // One frame: `node` visited into the cleared texture (with `alsoQueued`
    // queued after it, if any), `afterEnd` run, the queue drawn. What the
    // texture holds.
    std::vector<unsigned char> frame(Node* node, CustomCommand* alsoQueued = nullptr,
                                     const std::function<void()>& afterEnd = {}) {
        rt->beginWithClear(0, 0, 0, 1);
        node->visit();
        if (alsoQueued) renderer->addCommand(alsoQueued);
        rt->end();
        if (afterEnd) afterEnd();
        renderer->render();
        Image* image = rt->newImage();
        std::vector<unsigned char> pixels(image->getData(), image->getData() + image->getDataLen());
        image->release();
        return pixels;
    }

    RenderTexture* rt = nullptr;
};

TEST_F(RenderTextureSpriteLookTest, EveryKindShowsItsLookAtTheVisitInThatFrameAndTheChangeInTheNext) {
    Texture2D* texture = quarteredTexture();
    Texture2D* grey = test::makeTexture(4, 4, std::vector<Pixel>(16, Pixel{128, 128, 128, 255}));
    struct Change {
        const char* name;
        std::function<void(Sprite*)> apply;
    };
    const Change changes[] = {
        {"colour", [](Sprite* s) { s->setColor(Color3B(0, 0, 255)); }},
        {"opacity", [](Sprite* s) { s->setOpacity(90); }},
        {"flip", [](Sprite* s) { s->setFlippedX(true); }},
        {"rectangle", [](Sprite* s) { s->setTextureRect(Rect(0, 0, 2, 2)); }},
        {"texture", [&](Sprite* s) { s->setTexture(grey); }},
        {"position", [](Sprite* s) { s->setPositionX(11); }},
    };
    struct KindCase {
        Kind kind;
        const char* name;
        // The change this kind takes no notice of: a polygon keeps its own
        // mesh whatever the rectangle; a batch draws its own texture.
        const char* ignored;
    };
    const KindCase kinds[] = {{Kind::Plain, "plain", ""},
                              {Kind::NineSlice, "nine-slice", ""},
                              {Kind::Polygon, "polygon", "rectangle"},
                              {Kind::Batched, "batched", "texture"}};
    // Made after its visit, or by a draw handler the queue runs before the
    // sprite (a lower global order) though it was queued after it.
    const char* const moments[] = {"after the end", "in a draw handler"};

    for (const KindCase& k : kinds) {
        const std::vector<unsigned char> unchanged = frame(make(k.kind, texture).visited);
        for (const Change& c : changes) {
            for (const char* moment : moments) {
                const std::string name = std::string(k.name) + ", " + c.name + ", " + moment;
                const Made made = make(k.kind, texture);
                CustomCommand handler;
                handler.init(-1);
                handler.func = [&] { c.apply(made.sprite); };
                const bool byHandler = moment == moments[1];
                const std::vector<unsigned char> atVisit =
                    byHandler ? frame(made.visited, &handler)
                              : frame(made.visited, nullptr, [&] { c.apply(made.sprite); });
                EXPECT_TRUE(atVisit == unchanged) << name;

                const std::vector<unsigned char> next = frame(made.visited);
                if (std::string(c.name) != k.ignored) {
                    EXPECT_FALSE(next == unchanged) << name << ": the next frame";
                }
            }
        }
    }
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
