// The bridge bench's plug-in. Every action answers at once on the main
// thread, so what the bench times is the bridge, not the work.
//   echo(value)   resolves with the value
//   size(text)    resolves with the text's length in bytes
//   text(bytes)   resolves with a text of that many bytes (at most 64 MiB)

#include <loopview/Plugin.hpp>

#include <boost/json.hpp>

#include <string>

using loopview::Call;

class EchoPlugin : public loopview::Plugin {
public:
    static constexpr const char* className = "EchoPlugin";

    const ActionTable& actions() const override {
        static const ActionTable table{
            action("echo", &EchoPlugin::echo),
            action("size", &EchoPlugin::size),
            action("text", &EchoPlugin::text),
        };
        return table;
    }

private:
    void echo(const Call& call) {
        const auto* value = call.argument(0);
        call.resolve(value ? *value : boost::json::value(nullptr));
    }

    void size(const Call& call) {
        const auto* value = call.argument(0);
        if (!value || !value->is_string()) return call.reject("size takes a text");
        call.resolve(value->get_string().size());
    }

    void text(const Call& call) {
        const auto* value = call.argument(0);
        if (!value || !value->is_int64() || value->get_int64() < 0 || value->get_int64() > (64 << 20))
            return call.reject("text takes a byte count up to 64 MiB");
        call.resolve(boost::json::string(static_cast<std::size_t>(value->get_int64()), 'x'));
    }
};

LOOPVIEW_PLUGIN(EchoPlugin);
