#pragma once
// Scenes and the scene registry. A scene is built by a registered builder function; loading
// (by name or build index) takes effect at the end of the frame, or over a few frames when
// loaded in the background.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace qe {

// A per-scene service that the engine steps without knowing what it is (physics is one): it
// steps after the fixedUpdate hooks of every fixed step, then delivers what the step produced.
// A system is made on first use (Scene::system<T>()) and ends with the scene, after its objects.
class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    virtual void fixedStep(float dt) = 0;
    virtual void afterFixedStep() {}
};

class Scene {
  public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool live() const { return live_; }

    // Creates an object at the root or under `parent`.
    Object& create(const std::string& name, Object* parent = nullptr);
    const std::vector<std::shared_ptr<Object>>& roots() const { return roots_; }
    // First active object of that name (pre-order), or nullptr.
    Object* find(const std::string& name) const;
    Object* findByPath(const std::string& path) const;
    std::vector<Object*> findWithTag(const std::string& tag) const;
    template <class T>
    T* findComponent() const {
        for (auto& r : roots_)
            if (auto* c = r->getComponentInChildren<T>(false)) return c;
        return nullptr;
    }
    template <class F>
    void walk(F&& f) const {
        for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->walk(f);
    }

    // The scene's system of type T (a SceneSystem with a default constructor), made on first use.
    template <class T>
    T& system() {
        for (auto& [type, sys] : systems_)
            if (type == typeid(T)) return static_cast<T&>(*sys);
        auto made = std::make_unique<T>();
        T& ref = *made;
        systems_.emplace_back(typeid(T), std::move(made));
        return ref;
    }

  private:
    friend class Engine;
    friend class Object;
    friend class SceneManager;
    friend class Component;
    friend std::shared_ptr<Object> cloneTree(const Object&, Scene*, Object*);
    friend Object& instantiate(const Object&, Vec3, float, Object*);

    void adopt(std::shared_ptr<Object> obj, Object* parent);
    void detach(Object& obj);
    void goLive();
    void teardown();
    void queueStart(Component& c);
    void flushStarts();
    // Enabled, started components of active objects, in tree order (cached between changes):
    // those with an update, and those with a fixed update.
    const std::vector<Component*>& updaters();
    const std::vector<Component*>& fixedUpdaters();
    void gatherActive();
    void markDirty() { dirty_ = true; }
    void stepSystems(float dt);
    void afterSystemsStep();

    std::string name_;
    int buildIndex_;
    bool live_ = false;
    std::vector<std::shared_ptr<Object>> roots_;
    std::vector<std::weak_ptr<Component>> pendingStart_;
    std::vector<Component*> updaters_, fixedUpdaters_;
    bool dirty_ = true;
    std::vector<std::pair<std::type_index, std::unique_ptr<SceneSystem>>> systems_;
};

struct SceneLoad {
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
};

class SceneManager {
  public:
    using Builder = std::function<void(Scene&)>;
    // Build indices follow registration order.
    static int registerScene(const std::string& name, Builder builder);
    static int sceneCount();
    static std::string sceneName(int index);
    static int sceneIndex(const std::string& name);  // -1 when unknown

    static void load(const std::string& name);
    static void load(int buildIndex);
    // Background load: builds over later frames and switches once allowed and done.
    static std::shared_ptr<SceneLoad> loadAsync(const std::string& name);
    static std::shared_ptr<SceneLoad> loadAsync(int buildIndex);

    static Scene& active();
    static bool hasActive();

  private:
    friend class Engine;
    // Switches scenes when a load is due: the end of each frame.
    static void processPending();
    static void activate(std::unique_ptr<Scene> next);
    static void unloadAll();
    static void clearRegistry();
    static const bool registered_;
};

// Shorthands over the active scene.
Object* find(const std::string& name);
std::vector<Object*> findWithTag(const std::string& tag);
// Copies a template (or any object) into the active scene at a world position.
Object& instantiate(const ObjRef& source, Vec3 position, float rotation = 0,
                    Object* parent = nullptr);
Object& instantiate(const Object& source, Vec3 position, float rotation = 0,
                    Object* parent = nullptr);
// Destroys an object and its children at the end of the frame.
void destroy(Object* obj);
inline void destroy(const ObjRef& obj) {
    destroy(obj.get());
}

}  // namespace qe
