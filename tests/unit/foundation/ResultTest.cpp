/*
 * Checks platform::Result, which carries either a value or an Error, along with its form for void.
 * The helpers nameOf and check produce both outcomes, and the tests then read them through ok(),
 * the bool conversion, value(), error() and valueOr(). Values that can only be moved get a test of
 * their own.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Result.hpp"

#include <memory>
#include <string>
#include <variant>

using platform::Error;
using platform::Result;

namespace {

// The sign of the id picks the outcome: -1 gives an ENOENT error, 0 converts straight from a
// string literal, and 3 gives "id3".
Result<std::string> nameOf(int id) {
    if (id < 0) return Error::posix(ENOENT, "id " + std::to_string(id));
    if (id == 0) return "zero";  // made from what a std::string is made from
    return std::string("id") + std::to_string(id);
}

Result<void> check(bool good) {
    if (!good) return Error("Check", 7, "not good");
    return {};
}

TEST(Result, HoldsTheValueOrTheError) {
    auto good = nameOf(3);
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(static_cast<bool>(good));
    EXPECT_EQ(*good, "id3");
    EXPECT_EQ(good->size(), 3u);
    EXPECT_EQ(nameOf(0).value(), "zero");

    auto bad = nameOf(-1);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(static_cast<bool>(bad));
    EXPECT_EQ(bad.error().domain(), "POSIX");
    EXPECT_EQ(bad.error().code(), ENOENT);
    // Calling rfind with position 0 tests only the prefix, so the text after "id -1: " is left
    // open.
    EXPECT_EQ(bad.error().localizedDescription().rfind("id -1: ", 0), 0u);
    // Asking a failure for its value, or a success for its error, is refused, never undefined.
    EXPECT_THROW(static_cast<void>(bad.value()), std::bad_variant_access);
    EXPECT_THROW(static_cast<void>(good.error()), std::bad_variant_access);
}

TEST(Result, ValueOrGivesTheFallbackOnlyOnFailure) {
    EXPECT_EQ(nameOf(4).valueOr("none"), "id4");
    EXPECT_EQ(nameOf(-4).valueOr("none"), "none");
    const Result<int> number = 5;
    EXPECT_EQ(number.valueOr(9), 5);
    EXPECT_EQ(Result<int>(Error("E", 1, "x")).valueOr(9), 9);
}

TEST(Result, CarriesValuesThatOnlyMove) {
    Result<std::unique_ptr<int>> held = std::make_unique<int>(42);
    ASSERT_TRUE(held);
    // Calling value() on an rvalue lets the pointer be moved out; copying a unique_ptr would not
    // compile.
    std::unique_ptr<int> taken = std::move(held).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 42);
    // A failure passes on to a result of another type as its Error.
    auto passOn = [](const Result<std::string>& r) -> Result<std::unique_ptr<int>> {
        if (!r) return r.error();
        return std::make_unique<int>(static_cast<int>(r->size()));
    };
    EXPECT_EQ(passOn(nameOf(-2)).error().code(), ENOENT);
    // The first star reaches the unique_ptr and the second its int: "id12" has 4 characters.
    EXPECT_EQ(**passOn(nameOf(12)), 4);
}

TEST(Result, VoidIsSuccessOrTheError) {
    EXPECT_TRUE(check(true).ok());
    auto bad = check(false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().localizedDescription(), "not good");
    // The void form throws std::bad_optional_access here, unlike the std::bad_variant_access of a
    // Result with a value.
    EXPECT_THROW(static_cast<void>(check(true).error()), std::bad_optional_access);
}

} // namespace
