#pragma once
// Global instances are plain pointers owned by the start-up. Tests put their own instance
// in place for a scope and get the previous one back at the end.
#include <memory>
#include <utility>

template <class T>
class ScopedGlobal {
public:
    ScopedGlobal(T*& slot, std::unique_ptr<T> instance) : slot_(slot), previous_(slot), own_(std::move(instance)) {
        slot_ = own_.get();
    }
    ~ScopedGlobal() { slot_ = previous_; }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

    T* operator->() const { return own_.get(); }
    T& operator*() const { return *own_; }
    T* get() const { return own_.get(); }

private:
    T*& slot_;
    T* previous_;
    std::unique_ptr<T> own_;
};
