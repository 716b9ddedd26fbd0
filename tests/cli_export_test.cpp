// quarnc export: GeoJSON text, degrees that read back to the same map units, what GDAL
// reads from the sample map, and refused maps that leave no output.
#include "TestFiles.h"

#include "cli/ExportCommand.h"
#include "store/MapFormat.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

// Every kind, the odd records the format allows, labels that need escaping and a code
// page, and coordinates that round half away from zero.
const char* const SmallMap =
    "00 F8 F8 FF  00 84 03 00  4C 04 00 00  30 F8 FF FF" // bounds: -460800, 230400, 1100, -2000
    // town area of 3 points: (-460800, 0), (0, 0), (0, 230400)
    " 03 00 01 00  00 F8 F8 FF 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 84 03 00"
    // building of 4 points: (1000, -2000), (1100, -2000), (1100, -1900), (1000, -1900)
    " 04 00 13 00  E8 03 00 00 30 F8 FF FF  4C 04 00 00 30 F8 FF FF"
    "              4C 04 00 00 94 F8 FF FF  E8 03 00 00 94 F8 FF FF"
    // house number "12" at (1000, -2000)
    " 01 00 33 02  E8 03 00 00 30 F8 FF FF  31 32 00 00"
    // house number near a cluster at (72, -72), where 10^7 / 460800 degrees is an exact
    // half; its label is C4 22 5C, which code page 1251 reads as a capital De, a quote
    // and a backslash
    " 01 00 34 03  48 00 00 00 B8 FF FF FF  C4 22 5C 00"
    // a building of 2 points: (1, 1), (2, 2)
    " 02 00 13 00  01 00 00 00 01 00 00 00  02 00 00 00 02 00 00 00"
    // a house number "9" without a point
    " 00 00 33 01  39 00 00 00";

// The sample map compiled into sample.lmp and exported into sample.geojson in `dir`.
void CompileAndExportSample(const TTempDir& dir) {
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("sample.lmp") + " " + SampleMap, out), 0) << out;
    ASSERT_EQ(Quarnc("export " + dir.File("sample.lmp") + " -o " + dir.File("sample.geojson"), out),
              0)
        << out;
}

} // namespace

TEST(FormatDegrees, SevenDecimalsRoundedHalfAwayFromZero) {
    const struct {
        int32_t units;
        const char* text;
    } cases[] = {
        {0, "0.0000000"},
        {1, "0.0000022"},
        {-1, "-0.0000022"},
        {72, "0.0001563"}, // 1562.5 ten-millionths
        {-72, "-0.0001563"},
        {460800, "1.0000000"},
        {-460800, "-1.0000000"},
        {17326080, "37.6000000"},
        {INT32_MAX, "4660.3377756"},
        {INT32_MIN, "-4660.3377778"},
    };
    for (const auto& c : cases) {
        char text[DegreesTextSize];
        EXPECT_EQ(std::string(text, FormatDegrees(c.units, text)), c.text) << c.units;
    }
}

// Seven decimals are a twentieth of a map unit: the text reads back to the same unit.
TEST(FormatDegrees, ReadsBackToTheSameMapUnit) {
    std::vector<int32_t> units;
    for (int32_t u = -300000; u <= 300000; ++u)
        units.push_back(u);
    for (int64_t u = INT32_MIN; u <= INT32_MAX; u += 7919)
        units.push_back(int32_t(u));
    units.push_back(INT32_MAX);
    for (const int32_t u : units) {
        char text[DegreesTextSize + 1];
        text[FormatDegrees(u, text)] = '\0';
        ASSERT_EQ(MapUnitsNear(std::strtod(text, nullptr)), u) << text;
    }
}

TEST(QuarncExport, WritesTheExpectedGeoJson) {
    TTempDir dir;
    const auto bytes = Hex(SmallMap);
    WriteFile(dir.File("small.lmp"), std::string(bytes.begin(), bytes.end()));
    std::string out;
    ASSERT_EQ(Quarnc("export " + dir.File("small.lmp") + " -o " + dir.File("small.geojson") +
                         " --codepage 1251",
                     out),
              0)
        << out;
    EXPECT_EQ(out, dir.File("small.geojson") + ": 6 features\n");
    EXPECT_EQ(ReadFile(dir.File("small.geojson")),
              ReadFile(std::string(QUARN_TEST_DATA) + "/view-export-small.geojson"));

    // The map of no point has no box and no features.
    WriteFile(dir.File("empty.lmp"),
              std::string("\xFF\xFF\xFF\x7F\0\0\0\x80\0\0\0\x80\xFF\xFF\xFF\x7F", 16));
    ASSERT_EQ(Quarnc("export " + dir.File("empty.lmp") + " -o " + dir.File("empty.geojson"), out),
              0)
        << out;
    EXPECT_EQ(ReadFile(dir.File("empty.geojson")),
              "{\"type\":\"FeatureCollection\",\"features\":[]}\n");
}

// The exported sample reads back as JSON, and every position back to its record's point.
TEST(QuarncExport, SampleCoordinatesReadBackToTheirMapUnits) {
    TTempDir dir;
    ASSERT_NO_FATAL_FAILURE(CompileAndExportSample(dir));

    const auto map = ReadBytes(dir.File("sample.lmp"));
    std::vector<std::vector<TMapPoint>> records;
    ASSERT_TRUE(WalkCompiledMap(map, [&](const TRecordView& record) {
                    std::vector<TMapPoint> points;
                    for (size_t i = 0; i < record.Count(); ++i)
                        points.push_back(record.Point(i));
                    records.push_back(points);
                }).WellFormed);

    rapidjson::Document json;
    const std::string text = ReadFile(dir.File("sample.geojson"));
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError());
    const TMapBounds bounds = DecodeBounds(map.data());
    const auto& bbox = json["bbox"];
    EXPECT_EQ(MapUnitsNear(bbox[0].GetDouble()), bounds.Left);
    EXPECT_EQ(MapUnitsNear(bbox[1].GetDouble()), bounds.Bottom);
    EXPECT_EQ(MapUnitsNear(bbox[2].GetDouble()), bounds.Right);
    EXPECT_EQ(MapUnitsNear(bbox[3].GetDouble()), bounds.Top);

    const auto& features = json["features"];
    ASSERT_EQ(features.Size(), records.size());
    for (rapidjson::SizeType i = 0; i < features.Size(); ++i) {
        const auto& geometry = features[i]["geometry"];
        std::vector<TMapPoint> points;
        const auto take = [&](const rapidjson::Value& position) {
            points.push_back(
                {MapUnitsNear(position[0].GetDouble()), MapUnitsNear(position[1].GetDouble())});
        };
        if (std::string(geometry["type"].GetString()) == "Point") {
            take(geometry["coordinates"]);
        } else {
            ASSERT_STREQ(geometry["type"].GetString(), "Polygon");
            const auto& ring = geometry["coordinates"][0];
            for (const auto& position : ring.GetArray())
                take(position);
            ASSERT_EQ(points.front(), points.back())
                << "feature " << i << ": the ring is not closed";
            points.pop_back();
        }
        EXPECT_EQ(points, records[i]) << "feature " << i;
    }
}

// GDAL's reader finds every feature with its kind, and the extent of the points.
TEST(QuarncExport, GdalReadsTheSampleMap) {
    TTempDir dir;
    ASSERT_NO_FATAL_FAILURE(CompileAndExportSample(dir));

    const auto map = ReadBytes(dir.File("sample.lmp"));
    std::map<std::string, int> kinds;
    TMapBounds extent = EmptyBounds;
    WalkCompiledMap(map, [&](const TRecordView& record) {
        const char* names[] = {"town_area", "building", "house_number", "house_number_near"};
        const int index = record.Kind() == rkTownArea   ? 0
                          : record.Kind() == rkBuilding ? 1
                          : record.Kind() == rkNumber   ? 2
                                                        : 3;
        ++kinds[names[index]];
        for (size_t i = 0; i < record.Count(); ++i)
            WidenBounds(extent, record.Point(i));
    });
    ASSERT_EQ(kinds.size(), 4u) << "the sample map should hold every kind";

    const auto ogrinfo = [&](const std::string& where) {
        std::string text;
        const int status = RunCommand(
            "ogrinfo -ro -so -al " + where + " " + dir.File("sample.geojson") + " 2>&1", text);
        EXPECT_EQ(status, 0) << text;
        return text;
    };
    const auto count = [](const std::string& text) {
        const size_t at = text.find("Feature Count: ");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 15);
    };

    const std::string all = ogrinfo("");
    EXPECT_EQ(count(all), int(kinds["town_area"] + kinds["building"] + kinds["house_number"] +
                              kinds["house_number_near"]))
        << all;
    for (const auto& [kind, expected] : kinds)
        EXPECT_EQ(count(ogrinfo("-where \"kind='" + kind + "'\"")), expected) << kind;

    const size_t at = all.find("Extent: ");
    ASSERT_NE(at, std::string::npos) << all;
    double left, bottom, right, top;
    ASSERT_EQ(std::sscanf(all.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &left, &bottom,
                          &right, &top),
              4)
        << all;
    // ogrinfo prints six decimals: within a millionth of a degree.
    EXPECT_NEAR(left, extent.Left / 460800.0, 1e-6);
    EXPECT_NEAR(bottom, extent.Bottom / 460800.0, 1e-6);
    EXPECT_NEAR(right, extent.Right / 460800.0, 1e-6);
    EXPECT_NEAR(top, extent.Top / 460800.0, 1e-6);
}

// A map that does not walk to its end is refused as quarnc info words it, and nothing is
// written: an existing output stays as it was.
TEST(QuarncExport, RefusesAMalformedMapAndWritesNothing) {
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"shorter than the header", "FF FF FF 7F 00 00 00 80 00 00"},
        {"unknown kind",
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " 01 00 33 02 E8 03 00 00 30 F8 FF FF 31 32 00 00  01 00 07 00 00 00 00 00"},
        {"record cut off", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                           " 01 00 33 02 E8 03 00 00 30 F8 FF FF 31 32 00 00  03 00 13 00 00 00"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const auto bytes = Hex(c.bytes);
        const std::string input = dir.File("bad.lmp"), output = dir.File("bad.geojson");
        WriteFile(input, std::string(bytes.begin(), bytes.end()));
        WriteFile(output, "keep me");

        std::string info;
        ASSERT_EQ(Quarnc("info " + input, info), 1) << c.name;
        // "not well-formed: <reason> at offset <n> (the counts above ...)"
        const size_t reason = info.find("not well-formed: "), offset = info.rfind(" at offset ");
        ASSERT_NE(reason, std::string::npos) << info;
        ASSERT_NE(offset, std::string::npos) << info;
        const std::string fault =
            info.substr(reason + 17, info.find(" (the counts", offset) - reason - 17);

        std::string out;
        EXPECT_EQ(Quarnc("export " + input + " -o " + output, out), 1) << c.name;
        EXPECT_EQ(out, "quarnc: " + input + ": not a well-formed compiled map: " + fault + "\n")
            << c.name;
        EXPECT_EQ(ReadFile(output), "keep me") << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << c.name;
    }

    // Nor is anything written for a code page that is not one.
    TTempDir dir;
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("sample.lmp") + " " + SampleMap, out), 0) << out;
    EXPECT_EQ(Quarnc("export " + dir.File("sample.lmp") + " -o " + dir.File("x.geojson") +
                         " --codepage 437",
                     out),
              2)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.geojson")));
}
