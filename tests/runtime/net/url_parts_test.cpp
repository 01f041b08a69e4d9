#include "runtime/net/url_parts.h"

#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(UrlParts, TakesAUrlApartWithoutRewritingIt) {
    const QString text = "HTTPS://me@Hub.Test:8443/a/../%41?x&server=a%2Fb+c&x=1#Key";
    const UrlParts parts = UrlParts::parse(text).value();
    EXPECT_EQ(parts.text(), text);
    EXPECT_EQ(parts.host, "Hub.Test");
    EXPECT_EQ(parts.path, "/a/../%41");
    EXPECT_EQ(parts.queryValue("server"), "a/b+c");
    EXPECT_EQ(parts.queryValue("x"), std::nullopt);
    EXPECT_EQ(UrlParts::parse("https://[::1]?").value().query, "");

    for (const char* broken :
         {"https://a b", "https://a\n", "https://a:x", "https://a\\b.test", "1a://b", "https://[::1"}) {
        EXPECT_FALSE(UrlParts::parse(broken)) << broken;
    }
}

} // namespace
} // namespace zv
