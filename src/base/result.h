#pragma once

// Results of fallible operations. clang 14 with Debian's libstdc++ has no std::expected,
// so the whole program uses tl::expected under one name.
#include <tl/expected.hpp>

namespace base {
template <class T, class E>
using Expected = tl::expected<T, E>;
using tl::unexpected;
}
