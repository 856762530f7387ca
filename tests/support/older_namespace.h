#pragma once

// Test support lives in vr52::test. Tests not yet moved there still find it by their older
// namespace.
namespace vr52::test {}
namespace vr52::testing {
using namespace vr52::test;
}  // namespace vr52::testing
