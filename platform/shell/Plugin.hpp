#pragma once

// The public plug-in API, as the platform's code names it.
#include "loopview/Call.hpp"
#include "loopview/Plugin.hpp"
#include "platform/shell/PluginAccess.hpp"
