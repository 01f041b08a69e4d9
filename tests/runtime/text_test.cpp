#include "runtime/dates.h"
#include "runtime/encoding.h"
#include "runtime/json.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Text, CountsAndCutsInEachUnit) {
    const QString text = fromUtf8("\uFEFFя👩\u200D🎤e\u0301");
    EXPECT_EQ(text.size(), 9);
    EXPECT_EQ(utf8Size(text), 19);
    EXPECT_EQ(scalarCount(text), 7);
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(utf8Prefix(text, 8), text.left(2));
    EXPECT_EQ(graphemePrefix(text, 3), text.left(7));
    EXPECT_EQ(graphemeSuffix(text, 1), text.right(2));
    EXPECT_EQ(utf16Offset(text, 3), 4);
    EXPECT_EQ(scalarOffset(text, 4), 3);
    EXPECT_EQ(fromScalars(toScalars(text)), text);
    EXPECT_EQ(fromStrictUtf8(text.toUtf8()), text);
    EXPECT_FALSE(fromStrictUtf8("a\xD1"));
    EXPECT_EQ(formatText("%.1f %s", 0.25, "дБ"), "0.2 дБ");
}

TEST(Text, ParsersRefuseWhatQtWouldForgive) {
    for (const QString bad : {"", " 1", "1 ", "+-1", "1.0", "0x1", "９", "9223372036854775808"}) {
        EXPECT_FALSE(parseInteger(bad)) << bad.toStdString();
    }
    EXPECT_EQ(parseInteger(u"+12"), 12);
    EXPECT_FALSE(parseInt32(u"2147483648"));
    for (const QString bad : {"", " 1", "1,5", "1e", "nan", "1e999"})
        EXPECT_FALSE(parseFiniteReal(bad)) << bad.toStdString();
    for (const QString bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9\n", "-_-_"})
        EXPECT_FALSE(parseBase64(bad)) << bad.toStdString();
    EXPECT_EQ(parseBase64(u"Zm9vYg=="), "foob");
    EXPECT_EQ(parseBase64Url(u"-_8"), "\xFB\xFF");
    EXPECT_EQ(parseHex(u"4a4B"), "JK");
    EXPECT_FALSE(parseHex(u"4g"));
    EXPECT_EQ(percentDecode("a+%D1%8F"), "a+я");
    for (const QString bad : {"%4", "%zz", "%FF"}) EXPECT_FALSE(percentDecode(bad)) << bad.toStdString();
}

TEST(Numbers, ConversionsNeverOverflow) {
    EXPECT_EQ(saturate(1e300), INT64_MAX);
    EXPECT_EQ(saturate<int>(-INFINITY), INT32_MIN);
    EXPECT_EQ(saturate(NAN), 0);
    EXPECT_EQ(saturateRounded<std::uint8_t>(254.5), 255);
    EXPECT_EQ(truncateIfFits(-0x1p63), INT64_MIN);
    EXPECT_FALSE(truncateIfFits(0x1p63));
    EXPECT_FALSE(truncateIfFits(NAN));
}

TEST(Dates, ReadsAndWritesRfc3339) {
    EXPECT_EQ(parseRfc3339("2001-01-01T03:00:00.25+03:00"), fromSecondsSince2001(0.25));
    EXPECT_EQ(formatRfc3339(1'000'000'000.5), "2001-09-09T01:46:40Z");
    EXPECT_EQ(formatRfc3339(1e300, DatePrecision::milliseconds), "9999-12-31T23:59:59.999Z");
    for (const QString bad : {"2001-01-01T00:00:00", "2001-02-30T00:00:00Z", "2001-01-01T00:00:00Z\n", "2001-01-01"}) {
        EXPECT_FALSE(parseRfc3339(bad)) << bad.toStdString();
    }
}

TEST(JsonInput, IsCheckedForShapeDepthAndRange) {
    EXPECT_FALSE(parseJson(QByteArray(500, '[') + QByteArray(500, ']')));
    EXPECT_TRUE(parseJson("\"\\\"" + QByteArray(500, '[') + '"'));
    EXPECT_FALSE(parseJson(QByteArray("{}\0x", 4)));
    EXPECT_FALSE(parseJsonObject("[]"));

    const Json object =
        *parseJsonObject(R"({"whole":3.0,"half":0.5,"huge":9223372036854775808,"yes":true,"t":"a\u0000b"})");
    EXPECT_EQ(jsonInteger(object, "whole"), 3);
    for (const char* key : {"half", "huge", "yes", "t", "absent"}) EXPECT_FALSE(jsonInteger(object, key)) << key;
    EXPECT_EQ(jsonText(object, "t")->size(), 3);
    EXPECT_FALSE(jsonText(Json(7), "t"));
    EXPECT_EQ(dumpJson({{"b", QStringList{"я"}}, {"a", std::optional<int>()}}), R"({"a":null,"b":["я"]})");
}

} // namespace
} // namespace zv
