#pragma once

/// What the process table shows of this process's arguments. Every user of the computer may read them there
/// for as long as the process runs, so what is given in confidence is blanked as soon as it has been read.

#include <initializer_list>
#include <string_view>

namespace zv::os {

/// Cuts, in the arguments' own memory, each link after its scheme and host (what follows holds an invitation's
/// token, a room key or a sign-in's code), and blanks the value after each of `secretOptions`.
/// Call it once the arguments have been copied: the copies stay whole. `argv` is `main`'s.
void hideSecretArguments(int argc, char** argv, std::initializer_list<std::string_view> secretOptions);

} // namespace zv::os
