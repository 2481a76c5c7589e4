#pragma once
// Global instances are plain pointers owned by the start-up. Tests put their own instance
// in place for a scope and get the previous one back at the end.
#include <memory>
#include <utility>
#include <vector>

// The instances one start-up makes: each is owned here, set into its global as it is made,
// and freed by Free (or the owner's end), the last made first, its global set to null
// before it goes. The owner is an object of the start-up, never a static: a destructor that
// writes a file runs in the shutdown's order, not at the process's exit.
class GlobalInstances {
public:
    GlobalInstances() = default;
    ~GlobalInstances() { Free(); }
    GlobalInstances(const GlobalInstances&) = delete;
    GlobalInstances& operator=(const GlobalInstances&) = delete;

    template <class T, class... Args>
    T& Make(T*& global, Args&&... args) {
        auto owned = std::make_unique<Owned<T>>(global, std::make_unique<T>(std::forward<Args>(args)...));
        T& made = *owned->instance;
        made_.push_back(std::move(owned));
        return made;
    }
    void Free() {
        while (!made_.empty()) made_.pop_back();
    }

private:
    struct Instance {
        virtual ~Instance() = default;
    };
    template <class T>
    struct Owned final : Instance {
        Owned(T*& g, std::unique_ptr<T> made) : global(g), instance(std::move(made)) { global = instance.get(); }
        ~Owned() override {
            global = nullptr;
            instance.reset();
        }
        T*& global;
        std::unique_ptr<T> instance;
    };
    std::vector<std::unique_ptr<Instance>> made_;
};

// An instance put in place for a scope, the previous one back at the end: one the scope owns,
// or one borrowed from the caller, who keeps it alive for the scope.
template <class T>
class ScopedGlobal {
public:
    ScopedGlobal(T*& slot, std::unique_ptr<T> instance)
        : slot_(slot), previous_(slot), own_(std::move(instance)), instance_(own_.get()) {
        slot_ = instance_;
    }
    ScopedGlobal(T*& slot, T& borrowed) : slot_(slot), previous_(slot), instance_(&borrowed) { slot_ = instance_; }
    ~ScopedGlobal() { slot_ = previous_; }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

    T* operator->() const { return instance_; }
    T& operator*() const { return *instance_; }
    T* get() const { return instance_; }

private:
    T*& slot_;
    T* previous_;
    std::unique_ptr<T> own_;
    T* instance_;
};

// An instance put in place for a scope only while the global holds none (one the test put
// there itself stays); the global is empty again at the end. Made by `make`, or by default.
template <class T>
class ScopedDefaultGlobal {
public:
    explicit ScopedDefaultGlobal(T*& slot) : ScopedDefaultGlobal(slot, [] { return std::make_unique<T>(); }) {}
    template <class Make>
    ScopedDefaultGlobal(T*& slot, Make make) : slot_(slot) {
        if (slot_) return;
        own_ = make();
        slot_ = own_.get();
    }
    ~ScopedDefaultGlobal() {
        if (own_ && slot_ == own_.get()) slot_ = nullptr;
    }
    ScopedDefaultGlobal(const ScopedDefaultGlobal&) = delete;
    ScopedDefaultGlobal& operator=(const ScopedDefaultGlobal&) = delete;

private:
    T*& slot_;
    std::unique_ptr<T> own_;
};
