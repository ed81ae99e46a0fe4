#pragma once
// A tagged value over a fixed list of types: the record holds at most one value, and its kind
// is the position of that value's type in the list (-1 while empty). Copies are deep.

#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

// Raised when a record is read as a type other than its own.
class bad_juxta_cast : public std::bad_cast {
public:
    const char* what() const noexcept override { return "bad cast"; }
};

template <class... Types>
class auto_juxta {
public:
    auto_juxta() = default;
    template <class T, class = std::enable_if_t<(std::is_same_v<std::decay_t<T>, Types> || ...)>>
    auto_juxta(T&& value) : m_value(std::forward<T>(value)) {}

    // The position of T in the type list.
    template <class T>
    static constexpr int kind_of() {
        static_assert((std::is_same_v<T, Types> || ...), "not a type of this record");
        constexpr bool same[] = {std::is_same_v<T, Types>...};
        int k = 0;
        while (!same[k]) ++k;
        return k;
    }

    int kind() const { return static_cast<int>(m_value.index()) - 1; }
    bool empty() const { return m_value.index() == 0; }

    template <class T>
    bool holds() const {
        return std::holds_alternative<T>(m_value);
    }
    template <class T>
    const T& get() const {
        if (const T* p = std::get_if<T>(&m_value)) return *p;
        throw bad_juxta_cast();
    }
    template <class T>
    T& get() {
        if (T* p = std::get_if<T>(&m_value)) return *p;
        throw bad_juxta_cast();
    }

    friend bool operator==(const auto_juxta&, const auto_juxta&) = default;

private:
    std::variant<std::monostate, Types...> m_value;
};
