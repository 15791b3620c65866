/*
 * Judges the vibration argument and then rejects the call either way, with one message for a
 * malformed argument and kNoMotor for a well-formed one; no path resolves.
 */
#include "platform/services/screen/VibrationService.hpp"

namespace platform::services {
namespace {
constexpr std::int64_t kMaxVibration = 10000;  // ms, per step
} // namespace

const loopview::Plugin::ActionTable& VibrationService::actions() const {
    static const ActionTable table = {action<VibrationService>("vibrate", &VibrationService::vibrate)};
    return table;
}

void VibrationService::vibrate(const loopview::Call& call) {
    const auto* given = call.argument(0);
    const auto valid = [](const boost::json::value& step) {
        return step.is_number() && step.to_number<double>() >= 0 && step.to_number<double>() <= kMaxVibration;
    };
    // A lone number is judged here; a list replaces that verdict, so [] fails, [100, 50] passes
    // and [100, 20000] fails on its last step.
    bool ok = given && valid(*given);
    if (given && given->is_array()) {
        ok = !given->get_array().empty();
        for (const auto& step : given->get_array()) ok = ok && valid(step);
    }
    if (!ok)
        return call.reject("The vibration must be a time in milliseconds (0 to 10000) or a list of such times.");
    call.reject(kNoMotor);
}

} // namespace platform::services
