#pragma once
// The numbered exception family of long computations. Parents are virtual bases, so a handler
// for a parent number also catches its children.

#include <exception>
#include <string>

struct numbered_error : virtual std::exception {
    std::string message;

    numbered_error() = default;
    explicit numbered_error(std::string text) : message(std::move(text)) {}
    virtual int number() const = 0;
    const char* what() const noexcept override { return "Numbered error."; }
};

// Filler for the parent places not needed.
struct non_type {};

namespace error_detail {
// Each unused parent place becomes an empty base of its own, so the places never collide.
template <class P, int Slot>
struct parent_base {
    using type = P;
};
template <int Slot>
struct parent_base<non_type, Slot> {
    struct type {};
};
}  // namespace error_detail

template <int N, class P1 = non_type, class P2 = non_type, class P3 = non_type, class P4 = non_type,
          class P5 = non_type>
struct error_code : virtual numbered_error,
                    virtual error_detail::parent_base<P1, 1>::type,
                    virtual error_detail::parent_base<P2, 2>::type,
                    virtual error_detail::parent_base<P3, 3>::type,
                    virtual error_detail::parent_base<P4, 4>::type,
                    virtual error_detail::parent_base<P5, 5>::type {
    error_code() = default;
    explicit error_code(std::string text) : numbered_error(std::move(text)) {}
    int number() const override { return N; }
    const char* what() const noexcept override { return ""; }
};

// The members of the family.
using interruption_error = error_code<2>;                        // root of user-side interruptions
using dialog_cancelled_error = error_code<4, interruption_error>;  // a parameter dialog was cancelled
using user_abort_error = error_code<7, interruption_error>;        // "Build aborted." / "Find aborted."
using pyramid_data_error = error_code<5>;                          // root of pyramid data errors
using pyramid_build_error = error_code<6, pyramid_data_error>;     // cannot build from these data
using pyramid_no_tour_error = error_code<8, pyramid_data_error>;   // "Could not find tour."
using pyramid_worker_error = error_code<10>;                       // root of pyramid-worker errors
using build_worker_error = error_code<11, pyramid_worker_error>;
using tour_worker_error = error_code<12, pyramid_worker_error>;
using solve_worker_error = error_code<13>;                         // root of solve-worker errors
using tree_worker_error = error_code<14, solve_worker_error>;
using nothing_to_solve_error = error_code<15, solve_worker_error>;
using recorder_error = error_code<20>;                             // root of recorder errors
using recorder_order_error = error_code<21, recorder_error>;       // recorder used out of order
