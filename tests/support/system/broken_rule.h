#pragma once

#include <gtest/gtest.h>

/// Runs `statement`, which breaks the rule `rule` (a text, as ZV_EXPECT names it). A build with assertions must
/// stop there and name the rule; a release build must go on, and the code after the rule then checks what was done
/// instead.
#ifdef NDEBUG
#define EXPECT_BROKEN_RULE(statement, rule, ...)                                                                       \
    do {                                                                                                               \
        statement;                                                                                                     \
        __VA_ARGS__;                                                                                                   \
    } while (false)
#else
#define EXPECT_BROKEN_RULE(statement, rule, ...) EXPECT_DEATH(statement, "broken rule: " rule)
#endif
