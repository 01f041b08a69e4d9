#pragma once

namespace zv::SelfTest {

/// Checks that every text table has every key in both languages, that every part of the main window fits, that
/// the kit catalogue is whole and installed with the program, and that the first window frame lies on the screen.
/// Reports line by line on standard output, ending "SELFTEST OK" or "SELFTEST FAIL"; true when all passed.
[[nodiscard]] bool run();

} // namespace zv::SelfTest
