#pragma once

namespace zv {

/// One callable made of several, for `std::visit`.
template <class... Callables>
struct Overloaded : Callables... {
    using Callables::operator()...;
};

} // namespace zv
