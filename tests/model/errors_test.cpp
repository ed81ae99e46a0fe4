/*
 * Checks the error class family: which handler types catch which thrown types, that catch clauses
 * are tried in order with a child listed before its parent, and that a thrown error's number and
 * message reach the handler through numbered_error or std::exception. Catches throws a
 * default-built E and reports whether a Handler clause takes it, so each table row needs only the
 * two types.
 */
#include "model/errors.h"

#include <gtest/gtest.h>


namespace {

// Returns true only when the first clause, catching Handler by const reference, matches; any other
// type falls to catch(...) and yields false instead of escaping the test, so E must be
// default-constructible and nothing else is required of it.
template <class Handler, class E>
bool Catches() {
    try {
        throw E();
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(ErrorFamily, ParentsCatchTheirChildren) {
    struct Row {
        const char* what;
        bool caught;
        bool expected;
    };
    // Each label names the pair of classes by their numbers; the true rows are parent and child,
    // the false rows are siblings, a child tried as its parent's handler, or separate families,
    // and the last two show numbered_error and std::exception as common bases.
    const Row rows[] = {
        {"2 catches 4", Catches<interruption_error, dialog_cancelled_error>(), true},
        {"2 catches 7", Catches<interruption_error, user_abort_error>(), true},
        {"5 catches 6", Catches<pyramid_data_error, pyramid_build_error>(), true},
        {"5 catches 8", Catches<pyramid_data_error, pyramid_no_tour_error>(), true},
        {"10 catches 11", Catches<pyramid_worker_error, build_worker_error>(), true},
        {"10 catches 12", Catches<pyramid_worker_error, tour_worker_error>(), true},
        {"13 catches 14", Catches<solve_worker_error, tree_worker_error>(), true},
        {"13 catches 15", Catches<solve_worker_error, nothing_to_solve_error>(), true},
        {"20 catches 21", Catches<recorder_error, recorder_order_error>(), true},
        {"2 misses 6", Catches<interruption_error, pyramid_build_error>(), false},
        {"5 misses 7", Catches<pyramid_data_error, user_abort_error>(), false},
        {"4 misses 7", Catches<dialog_cancelled_error, user_abort_error>(), false},
        {"6 misses 8", Catches<pyramid_build_error, pyramid_no_tour_error>(), false},
        {"10 misses 15", Catches<pyramid_worker_error, nothing_to_solve_error>(), false},
        {"numbered catches 21", Catches<numbered_error, recorder_order_error>(), true},
        {"std::exception catches 12", Catches<std::exception, tour_worker_error>(), true},
    };
    for (const Row& r : rows) EXPECT_EQ(r.caught, r.expected) << r.what;
}

// The handle lambda turns the clause that fires into a distinct result: the child's own number,
// 100 plus the parent's number, or -1 for anything outside the solve family; its final 0 is
// reached only if thrower returns without throwing.
TEST(ErrorFamily, HandlersAreTriedInOrder) {
    // The solve worker's list: 15 before its parent 13.
    auto handle = [](auto thrower) -> int {
        try {
            thrower();
        } catch (const nothing_to_solve_error& e) {
            return e.number();
        } catch (const solve_worker_error& e) {
            return 100 + e.number();
        } catch (...) {
            return -1;
        }
        return 0;
    };
    EXPECT_EQ(handle([] { throw nothing_to_solve_error("There is no Pyramid to solve with."); }), 15);
    // tree_worker_error is not the child listed first, so it reaches the parent clause: 100 + 14.
    EXPECT_EQ(handle([] { throw tree_worker_error(); }), 114);
    // recorder_order_error belongs to neither solve class, so only catch(...) takes it.
    EXPECT_EQ(handle([] { throw recorder_order_error(); }), -1);
}

TEST(ErrorFamily, NumbersAndMessagesArriveAtTheHandler) {
    try {
        throw pyramid_build_error("Base map is not a square.");
    } catch (const numbered_error& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.message, "Base map is not a square.");
        // what() stays empty even when a message is given; the text travels in the message member.
        EXPECT_STREQ(e.what(), "");
    }
    try {
        throw dialog_cancelled_error();
    } catch (const interruption_error& e) {
        EXPECT_EQ(e.number(), 4);
        EXPECT_TRUE(e.message.empty());
    }
    try {
        throw recorder_order_error();
    } catch (const std::exception& e) {
        // A handler that holds only std::exception still reaches the number by casting down to
        // numbered_error.
        const auto* n = dynamic_cast<const numbered_error*>(&e);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->number(), 21);
        EXPECT_TRUE(n->message.empty());
    }
}

}  // namespace
