#pragma once
// A scope guard that runs its clean-up only when its scope is left by an exception, for
// computations that must not leave a half-made result behind when they fail.

#include <exception>
#include <memory>
#include <utility>

class exception_guard {
public:
    class anon_method {
    public:
        virtual ~anon_method() = default;
        virtual void invoke() = 0;
    };

    template <class Callable>
    class method : public anon_method {
    public:
        explicit method(Callable callable) : m_callable(std::move(callable)) {}
        void invoke() override { m_callable(); }

    private:
        Callable m_callable;
    };

    // Takes the method; null is allowed and guards nothing.
    explicit exception_guard(std::unique_ptr<anon_method> held)
        : m_held(std::move(held)), m_uncaughtAtStart(std::uncaught_exceptions()) {}
    exception_guard(const exception_guard&) = delete;
    exception_guard& operator=(const exception_guard&) = delete;

    // Never swallows: the method only adds its clean-up to the unwinding. The method is deleted
    // in every case, also when invoke throws.
    ~exception_guard() noexcept(false) {
        std::unique_ptr<anon_method> held = std::move(m_held);
        if (held && std::uncaught_exceptions() > m_uncaughtAtStart) held->invoke();
    }

private:
    std::unique_ptr<anon_method> m_held;
    // Exceptions already in flight when the guard was made (a guard may live in a destructor
    // that runs during unwinding) do not count as leaving its scope.
    int m_uncaughtAtStart;
};

// A member function without arguments or result, bound to its object.
template <class T>
class bind_unary_to_void_t {
public:
    using member_type = void (T::*)();
    bind_unary_to_void_t(member_type member, T* object) : m_member(member), m_object(object) {}
    void operator()() const { (m_object->*m_member)(); }

private:
    member_type m_member;
    T* m_object;
};

// The guard's method calling object->member().
template <class T>
std::unique_ptr<exception_guard::anon_method> guard_member(T* object, void (T::*member)()) {
    return std::make_unique<exception_guard::method<bind_unary_to_void_t<T>>>(bind_unary_to_void_t<T>(member, object));
}
