/*
 * Answers the page's preference calls from a PreferenceStore opened on first use. Reads are
 * answered straight from memory. A change is made in memory first, then the whole store's text
 * goes to the DurableWriter, whose callback answers the call.
 */
#include "platform/services/preferences/PreferencesService.hpp"

#include "platform/foundation/Paths.hpp"
#include "platform/services/files/FileServicePlugin.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& PreferencesService::actions() const {
    static const ActionTable table = {
        action<PreferencesService>("get", &PreferencesService::get),
        action<PreferencesService>("set", &PreferencesService::set),
        action<PreferencesService>("remove", &PreferencesService::remove),
        action<PreferencesService>("keys", &PreferencesService::keys),
        action<PreferencesService>("clear", &PreferencesService::clear),
    };
    return table;
}

// Makes the store and its writer together, so writer_ exists only after this has run once. The
// store is loaded before anyone can change it.
PreferenceStore& PreferencesService::store() {
    if (!store_) {
        // Named after the app, in the run's Library folder when it chose one.
        store_.emplace(appConfigDirectory(storageAppId(*this), storageLibrary(*this)));
        store_->load();
        writer_ = std::make_unique<DurableWriter>(store_->folder(), PreferenceStore::kFileName);
    }
    return *store_;
}

// Call it only after store() has run, as set, remove and clear do, or writer_ is null. The text is
// a snapshot taken now. A failed write does not undo the change: get still returns it, and the
// next write that succeeds carries it along.
void PreferencesService::write(const loopview::Call& call, boost::json::value value) {
    writer_->submit(store().encode(), [call, value = std::move(value)](const Result<void>& written) {
        if (written) return call.resolve(value);
        call.reject("The preferences could not be written (" + written.error().localizedDescription() +
                    "); the change holds until the app ends.");
    });
}

void PreferencesService::get(const loopview::Call& call) {
    auto key = call.text(0, "The key");
    if (!key) return;
    // Checked here because the store's own get does not check keys.
    if (auto problem = PreferenceStore::checkKey(*key)) return call.reject(*problem);
    // A stored null is answered as null; the fallback is for absent keys.
    if (const auto* value = store().get(*key)) return call.resolve(*value);
    const auto* fallback = call.argument(1);
    call.resolve(fallback ? *fallback : boost::json::value(nullptr));
}

void PreferencesService::set(const loopview::Call& call) {
    auto key = call.text(0, "The key");
    if (!key) return;
    const auto* value = call.argument(1);
    if (!value) return call.reject("The value is missing (remove takes a key away).");
    if (auto changed = store().set(*key, *value); !changed) return call.reject(changed.error().localizedDescription());
    write(call);
}

void PreferencesService::remove(const loopview::Call& call) {
    auto key = call.text(0, "The key");
    if (!key) return;
    auto removed = store().remove(*key);
    if (!removed) return call.reject(removed.error().localizedDescription());
    // Nothing changed, so nothing is written and the answer comes at once.
    if (!*removed) return call.resolve(false);
    write(call, true);
}

void PreferencesService::keys(const loopview::Call& call) {
    boost::json::array out;
    for (auto& key : store().keys()) out.emplace_back(key);
    call.resolve(std::move(out));
}

// An unavailable store refuses even this, which keeps the unread file from being overwritten.
void PreferencesService::clear(const loopview::Call& call) {
    if (auto cleared = store().clear(); !cleared) return call.reject(cleared.error().localizedDescription());
    write(call);
}

} // namespace platform::services
