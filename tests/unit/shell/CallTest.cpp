// The call a plug-in's action gets: its readers answer a wrong argument with
// a rejection that names it, and copies answer to the same delegate from any
// thread.

#include "loopview/Call.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using loopview::Answer;
using loopview::Call;

// Stands in for the bridge: each answer becomes one line of id, kind and JSON value, so a test can
// compare the whole exchange, order included, with a list of strings.
class Recorder : public loopview::CommandDelegate {
public:
    void send(const std::string& id, Answer answer, boost::json::value value) override {
        const char* kind = answer == Answer::Resolve ? "resolve" : answer == Answer::Reject ? "reject" : "progress";
        // Answers may come from another thread, and the list must not be changed by two at once.
        std::lock_guard lock(mutex);
        sent.push_back(id + " " + kind + " " + boost::json::serialize(value));
    }
    std::mutex mutex;
    std::vector<std::string> sent;
};

struct ReaderCase {
    const char* arguments;  // JSON array
    // Wraps one reader and turns its result into text, so readers with different result types fit
    // in one table.
    std::function<std::string(const Call&)> read;
    std::string expected;  // what was read, "-" when nothing was
    std::string rejection;  // the message, "" when none
};

// What a reader gives, as text: "-" for nullopt.
template <class T>
std::string shown(const std::optional<T>& value) {
    if (!value) return "-";
    // The branches must be chosen at compile time, since std::to_string does not accept a string
    // or a vector. A bool takes the last branch and comes out as "0" or "1".
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::string list;
        for (const auto& item : *value) list += (list.empty() ? "" : "|") + item;
        return "[" + list + "]";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return std::to_string(*value);
    }
}

} // namespace

TEST(CallReaders, ReadWhatFitsAndRejectWhatDoesNotNamingTheArgument) {
    // The name given to a reader opens its rejection: "The path" with an empty argument list gives
    // "The path is missing." A fallback, where there is one, replaces that rejection with a value.
    auto text = [](const Call& c) { return shown(c.text(0, "The path")); };
    auto textOr = [](const Call& c) { return shown(c.text(0, "The path", std::string("here"))); };
    auto number = [](const Call& c) { return shown(c.integer(0, "The count", 1, 10)); };
    auto numberOr = [](const Call& c) { return shown(c.integer(0, "The count", 1, 10, 5)); };
    auto pick = [](const Call& c) { return shown(c.choice(0, "The kind", {"a", "b"})); };
    auto list = [](const Call& c) { return shown(c.texts(0, "The names", {"x"})); };
    auto flag = [](const Call& c) { return shown(c.boolean(0, "The flag", true)); };
    auto flagNeeded = [](const Call& c) { return shown(c.boolean(0, "The flag")); };
    // A JSON null counts as missing, not as a wrong type. A number is judged by its value, so 7.0
    // reads as 7 while 7.5 is refused, and a single text is read as a list of one. A fallback
    // covers a missing argument but not a wrong one: "yes" for the flag is still rejected.
    const ReaderCase cases[] = {
        {R"(["a/b"])", text, "a/b", ""},
        {R"([])", text, "-", "The path is missing."},
        {R"([null])", text, "-", "The path is missing."},
        {R"([3])", text, "-", "The path must be text."},
        {R"([])", textOr, "here", ""},
        {R"([7])", number, "7", ""},
        {R"([7.0])", number, "7", ""},
        {R"([7.5])", number, "-", "The count must be a whole number from 1 to 10."},
        {R"([11])", number, "-", "The count must be a whole number from 1 to 10."},
        {R"(["7"])", number, "-", "The count must be a whole number from 1 to 10."},
        {R"([])", number, "-", "The count is missing; it is a whole number from 1 to 10."},
        {R"([])", numberOr, "5", ""},
        {R"(["b"])", pick, "b", ""},
        {R"(["c"])", pick, "-", "The kind must be one of \"a\", \"b\"."},
        {R"([])", pick, "-", "The kind must be one of \"a\", \"b\"."},
        {R"([["p","q"]])", list, "[p|q]", ""},
        {R"(["p"])", list, "[p]", ""},
        {R"([])", list, "[x]", ""},
        {R"([["p",1]])", list, "-", "The names must be text or a list of texts."},
        {R"([false])", flag, "0", ""},
        {R"([])", flag, "1", ""},
        {R"(["yes"])", flag, "-", "The flag must be true or false."},
        {R"([])", flagNeeded, "-", "The flag is missing."},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so that the lines compared below come from this reader
        // alone.
        auto recorder = std::make_shared<Recorder>();
        const Call call("S", "a", boost::json::parse(c.arguments).as_array(), "id", recorder);
        EXPECT_EQ(c.read(call), c.expected) << c.arguments;
        if (c.rejection.empty()) {
            EXPECT_TRUE(recorder->sent.empty()) << c.arguments;
        } else {
            // The expected message goes through the same serializer as the recorded one, so the
            // quotes in a message such as the one for "The kind" are escaped alike. Comparing the
            // whole list also proves that there was just one rejection.
            EXPECT_EQ(recorder->sent,
                      std::vector<std::string>{"id reject " + boost::json::serialize(boost::json::value(c.rejection))})
                << c.arguments;
        }
    }
}

TEST(CallAnswers, CopiesAnswerTheSameDelegateFromAnyThread) {
    auto recorder = std::make_shared<Recorder>();
    const Call call("S", "a", boost::json::array{1}, "id", recorder);
    const Call copy = call;
    // The thread works on its own copy of the call, and joining it before the rejection below
    // fixes the order of the three recorded lines.
    std::thread([copy] {
        copy.progress(std::string("half"));
        copy.resolve(std::string("done"));
    }).join();
    // The call keeps no memory of having been settled: this rejection reaches the delegate even
    // though a copy has already resolved.
    call.reject("late");
    EXPECT_EQ(recorder->sent,
              (std::vector<std::string>{R"(id progress "half")", R"(id resolve "done")", R"(id reject "late")"}))
        << "settling is the delegate's to judge";
    EXPECT_EQ(copy.arguments(), call.arguments());

    // Without a delegate the answers go nowhere.
    const Call alone("S", "a", {});
    alone.resolve();
    // Reading past the end gives a null pointer instead of throwing, so a caller must test it
    // before use.
    EXPECT_EQ(alone.argument(0), nullptr);
}
