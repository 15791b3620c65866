#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// The path of a request target (origin form "/a/b?q" or absolute form
// "http://host/a/b"), percent-decoded; the query is dropped. A target of
// another form ("*", "host:port") comes back as it is: a path that does not
// begin with "/". Absent when an origin-form target is not a URL path, or the
// path is not valid UTF-8 or holds NUL.
std::optional<std::string> decodeRequestPath(std::string_view target);

// Splits at "/", drops empty and "." segments, and lets ".." drop the segment
// kept last (none at the top). The result is relative: no leading "/", no
// "." or ".." segment, no empty segment, so appending it to a folder never
// leaves that folder lexically.
std::string normalizePath(std::string_view path);

} // namespace platform::http
