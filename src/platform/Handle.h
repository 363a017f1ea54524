#pragma once
// One owner for every C handle the console holds: a GStreamer object or caps, a GObject, a file
// descriptor, an open sound file. The traits say what a handle is and how it is given back; the
// owner gives it back when it goes, on every path. A handle whose traits can take another
// reference (ref) can be copied, each copy holding its own; any other handle (a descriptor, a
// file) can only be moved.
#include <concepts>
#include <utility>

#include <unistd.h>

template <typename Traits>
class Handle {
public:
    using Value = typename Traits::Value;

    Handle() = default;
    ~Handle() { reset(); }
    Handle(const Handle& other) requires requires(Value v) { Traits::ref(v); }
        : v_(other.v_)
    {
        if (v_ != Traits::invalid())
            Traits::ref(v_);
    }
    Handle& operator=(const Handle& other) requires requires(Value v) { Traits::ref(v); }
    {
        Handle copy(other);
        swap(copy);
        return *this;
    }
    Handle(Handle&& other) noexcept : v_(std::exchange(other.v_, Traits::invalid())) {}
    Handle& operator=(Handle&& other) noexcept
    {
        Handle moved(std::move(other));
        swap(moved);
        return *this;
    }

    // Takes over a handle as its maker gave it (a floating reference is made a full one).
    static Handle adopt(Value v)
    {
        Handle h;
        if (v != Traits::invalid()) {
            if constexpr (requires { Traits::claim(v); })
                Traits::claim(v);
            h.v_ = v;
        }
        return h;
    }
    // Takes a reference of its own to a handle someone else holds.
    static Handle share(Value v) requires requires(Value x) { Traits::ref(x); }
    {
        Handle h;
        if (v != Traits::invalid()) {
            Traits::ref(v);
            h.v_ = v;
        }
        return h;
    }

    Value get() const { return v_; }
    explicit operator bool() const { return v_ != Traits::invalid(); }
    void reset()
    {
        if (v_ != Traits::invalid())
            Traits::drop(std::exchange(v_, Traits::invalid()));
    }
    // Hands the handle over to the caller, who gives it back from then on.
    Value release() { return std::exchange(v_, Traits::invalid()); }
    void swap(Handle& other) noexcept { std::swap(v_, other.v_); }

private:
    Value v_ = Traits::invalid();
};

// A file descriptor, closed when its owner goes.
struct FdTraits {
    using Value = int;
    static int invalid() { return -1; }
    static void drop(int fd) { ::close(fd); }
};
using UniqueFd = Handle<FdTraits>;
