// Templates: copies, reference remapping, and template state that outlives scenes.
#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"

using namespace qe;

namespace {
// Exercises templates as sources for copies: what a copy shares, what it gets for itself, and how
// long the template lasts. Small components hold a value, references or a template to place, and
// expose them through describe(). The tests build templates, load a scene, instantiate copies and
// compare the pointers and values on both sides.
struct Counter : ComponentT<Counter> {
    static constexpr const char* kTypeName = "Counter";
    int value = 0;
    void describe(Fields& f) override { f.field("value", value); }
};

struct Linker : ComponentT<Linker> {
    static constexpr const char* kTypeName = "Linker";
    ObjRef part;
    Ref<Counter> counter;
    ObjRef outside;
    void describe(Fields& f) override {
        f.field("part", part);
        f.field("counter", counter);
        f.field("outside", outside);
    }
};

struct Placer : ComponentT<Placer> {
    static constexpr const char* kTypeName = "Placer";
    ObjRef tmpl;
    std::vector<Object*> placed;
    void describe(Fields& f) override { f.field("tmpl", tmpl); }
};

class TemplateTest : public quillo_test::ProcessFixture {
  protected:
    Engine engine;
};
}  // namespace

TEST_F(TemplateTest, CopyRemapsInnerReferencesAndKeepsOuterOnes) {
    Object& world = Templates::create("world-thing");
    Object& t = Templates::create("segment");
    auto& link = t.addComponent<Linker>();
    Object& rim = Templates::create("rim");
    // Parenting puts the rim inside the template's tree, while the world object stays outside it.
    // That difference decides which references a copy remaps and which it keeps.
    rim.setParent(&t, false);
    auto& rimCounter = rim.addComponent<Counter>();
    link.part = ObjRef(&rim);
    link.counter = Ref<Counter>(&rimCounter);
    link.outside = ObjRef(&world);

    SceneManager::registerScene("s", [](Scene&) {});
    SceneManager::load("s");
    engine.frame();
    Object& copy = instantiate(t, {0, -5, 0});
    auto* l = copy.getComponent<Linker>();
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->part.get(), &rim);
    EXPECT_EQ(l->part.get(), copy.child("rim"));
    EXPECT_EQ(l->counter.get(), copy.child("rim")->getComponent<Counter>());
    EXPECT_EQ(l->outside.get(), &world);
    EXPECT_FLOAT_EQ(copy.position().y, -5);
    // The rim has no offset from its parent, so it lands at the same height as the copy's root.
    EXPECT_FLOAT_EQ(copy.child("rim")->position().y, -5);
}

TEST_F(TemplateTest, TemplateComponentStateSurvivesTwoSceneLoadsAndCopiesDoNotTouchIt) {
    Object& t = Templates::get("seg", [](Object& o) { o.addComponent<Counter>(); });
    SceneManager::registerScene(
        "round", [&](Scene& s) { s.create("director").addComponent<Placer>().tmpl = ObjRef(&t); });
    for (int load = 0; load < 2; ++load) {
        SceneManager::load("round");
        engine.frame();
        auto* p = SceneManager::active().find("director")->getComponent<Placer>();
        p->tmpl->getComponent<Counter>()->value += 1;  // on the template itself
        Object& copy = instantiate(p->tmpl, {0, 0, 0});
        copy.getComponent<Counter>()->value = 100;  // copies are distinct
    }
    // Each of the two loads adds 1 to the template. A template rebuilt per scene would end at 1,
    // and one sharing its counter with the copies would end at 100.
    EXPECT_EQ(t.getComponent<Counter>()->value, 2);
    EXPECT_EQ(Templates::find("seg"), &t);
}

TEST_F(TemplateTest, ResourceFolderLoadsOnceInItsOrder) {
    int calls = 0;
    // The builder runs when the folder is first loaded, and the list it returns keeps the order
    // zero, one, two. Later loads return the same templates, not new ones.
    Templates::registerFolder("balls", [&] {
        ++calls;
        std::vector<ObjRef> list;
        for (const char* n : {"zero", "one", "two"}) list.push_back(ObjRef(&Templates::create(n)));
        return list;
    });
    auto a = Templates::loadAll("balls");
    auto b = Templates::loadAll("balls");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1]->name, "one");
    EXPECT_EQ(a[2].get(), b[2].get());
    EXPECT_EQ(calls, 1);
}
