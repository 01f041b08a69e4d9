#include "base/audio/property_list.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PropertyList, ReadsEachTypeAndRefusesWhatIsMalformed) {
    const auto parse = [](const QByteArray& body) {
        return parsePropertyList("<plist version='1.0'>" + body + "</plist>");
    };
    EXPECT_EQ(
        *parse(
            "<dict><key>a</key><array><integer>-3</integer><real>0.5</real><false/></array><key>b</key><string>x &amp; y</string></dict>"),
        *parseJson(R"({"a": [-3, 0.5, false], "b": "x & y"})"));

    const QByteArray tooDeep = QByteArray("<array>").repeated(1000) + QByteArray("</array>").repeated(1000);
    for (const QByteArray& body :
         QByteArrayList{"<dict><key>a</key></dict>", "<integer>x</integer>", "<dict>", "<other/>", tooDeep}) {
        EXPECT_FALSE(parse(body).has_value()) << body.left(40).constData();
    }
}

} // namespace
} // namespace zv
