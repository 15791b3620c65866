#pragma once

#include "loopview/Plugin.hpp"
#include "platform/foundation/DurableWriter.hpp"
#include "platform/services/preferences/PreferenceStore.hpp"

#include <memory>
#include <optional>

namespace platform::services {

// "Preferences": a small key-value store of the app's, kept across runs in
// its settings folder (appConfigDirectory). get(key, fallback) -> the value
// or fallback; set(key, value); remove(key) -> whether it was there; keys();
// clear(). The store is read on the first call; a change answers once it
// is on the disk. Writes run on a thread of the plug-in's, folded when they
// queue up (DurableWriter), so the main thread only checks and encodes
// (at most 1 MiB).
class PreferencesService : public loopview::Plugin {
public:
    static constexpr const char* className = "Preferences";
    const ActionTable& actions() const override;

    void get(const loopview::Call& call);
    void set(const loopview::Call& call);
    void remove(const loopview::Call& call);
    void keys(const loopview::Call& call);
    void clear(const loopview::Call& call);

private:
    PreferenceStore& store();
    // Writes the store as it is now; `call` is answered with `value` once
    // that is on the disk.
    void write(const loopview::Call& call, boost::json::value value = nullptr);

    std::optional<PreferenceStore> store_;
    std::unique_ptr<DurableWriter> writer_;
};

} // namespace platform::services
