// quarnc render: the size of the picture, where each kind lands and in what colour, the
// order of drawing, and refused maps and arguments.
#include "TestFiles.h"

#include "cli/RenderCommand.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

struct TShape {
    uint8_t Kind;
    std::vector<std::pair<double, double>> Points; // longitude, latitude
    std::string Label;
};

// Writes a compiled map of the shapes, in their order, with the bounds of their points.
void WriteMap(const std::string& path, const std::vector<TShape>& shapes) {
    TMemoryStream map;
    map.SetPosition(BoundsHeaderSize);
    TMapBounds bounds = EmptyBounds;
    for (const auto& shape : shapes) {
        std::vector<TMapPoint> points;
        for (const auto& [lon, lat] : shape.Points) {
            points.push_back({MapUnitsNear(lon), MapUnitsNear(lat)});
            WidenBounds(bounds, points.back());
        }
        const TRecordHeader header{uint16_t(points.size()), shape.Kind,
                                   uint8_t(shape.Label.size())};
        WriteRecord(map, header, points,
                    {reinterpret_cast<const uint8_t*>(shape.Label.data()), shape.Label.size()});
    }
    uint8_t header[BoundsHeaderSize];
    EncodeBounds(bounds, header);
    map.SetPosition(0);
    map.Write(header, BoundsHeaderSize);
    const auto bytes = map.Bytes();
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::pair<double, double>> Box(double left, double bottom, double right, double top) {
    return {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
}

std::map<QRgb, int> CountColours(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    return counts;
}

} // namespace

TEST(QuarncRender, SampleMapShowsEveryKind) {
    TTempDir dir;
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("sample.lmp") + " " + SampleMap, out), 0) << out;
    ASSERT_EQ(
        Quarnc("render " + dir.File("sample.lmp") + " -o " + dir.File("sample.png") + " --size 300",
               out),
        0)
        << out;
    const QImage picture(QString::fromStdString(dir.File("sample.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(out, dir.File("sample.png") + ": 300 x " + std::to_string(picture.height()) +
                       " pixels, 11 records\n");

    // The longer side is the size asked for; the other keeps the shape of the bounds, a
    // degree of longitude shortened by the cosine of the latitude, in a margin of 4 pixels.
    const auto map = ReadBytes(dir.File("sample.lmp"));
    const TMapBounds bounds = DecodeBounds(map.data());
    const double shrink =
        std::cos((bounds.Top + bounds.Bottom) / 2.0 / 460800 * std::numbers::pi / 180);
    const double spanX = (bounds.Right - bounds.Left) * shrink, spanY = bounds.Top - bounds.Bottom;
    ASSERT_GT(spanX, spanY);
    EXPECT_EQ(picture.width(), 300);
    EXPECT_NEAR(picture.height(), 8 + 292 * spanY / spanX, 1);

    const auto colours = CountColours(picture);
    for (const QRgb colour : {palette::Background, palette::TownArea, palette::Building,
                              palette::BuildingOutline, palette::Number, palette::NumberNear})
        EXPECT_GT(colours.count(colour), 0u) << std::hex << colour;
    // Labels are drawn smoothed: some of their pixels are dark, and no shape has those.
    int dark = 0;
    for (const auto& [colour, count] : colours)
        if (qRed(colour) < 0x50 && qGreen(colour) < 0x50 && qBlue(colour) < 0x50)
            dark += count;
    EXPECT_GT(dark, 0) << "no label was drawn";
}

// Records are drawn in one pass in their order, yet a town area never hides the
// buildings before it, nor a building the house numbers before it; holes stay empty.
TEST(QuarncRender, KindsLandInPlaceWhateverTheirOrder) {
    TTempDir dir;
    // A holed building as the compiler writes it: the outer ring, then along a bridge to
    // the hole and around it.
    std::vector<std::pair<double, double>> holed = Box(10.001, 50.006, 10.004, 50.009);
    holed.push_back(holed.front());
    for (const auto& point : Box(10.002, 50.007, 10.003, 50.008))
        holed.push_back(point);
    holed.push_back({10.002, 50.007});
    WriteMap(dir.File("town.lmp"), {
                                       {rkBuilding, Box(10.002, 50.002, 10.004, 50.004), ""},
                                       {rkNumber, {{10.006, 50.006}}, "1"},
                                       {rkNumberNear, {{10.008, 50.002}}, "2"},
                                       {rkTownArea, Box(10.0005, 50.0005, 10.0095, 50.0095), ""},
                                       {rkBuilding, Box(10.005, 50.005, 10.007, 50.007), ""},
                                       {rkBuilding, holed, ""},
                                   });
    std::string out;
    ASSERT_EQ(Quarnc("render " + dir.File("town.lmp") + " -o " + dir.File("town.png") +
                         " --size 400 --bbox 10,50,10.01,50.01",
                     out),
              0)
        << out;
    const QImage picture(QString::fromStdString(dir.File("town.png")));
    ASSERT_FALSE(picture.isNull());

    // The box fills the picture: 400 pixels of latitude, and of longitude as many times
    // the cosine of the middle latitude.
    const double shrink = std::cos(50.005 * std::numbers::pi / 180);
    EXPECT_EQ(picture.height(), 400);
    EXPECT_NEAR(picture.width(), 400 * shrink, 1);
    const auto at = [&](double lon, double lat) {
        return picture.pixel(int((lon - 10) / 0.01 * 400 * shrink),
                             int((50.01 - lat) / 0.01 * 400));
    };
    const struct {
        const char* what;
        double lon, lat;
        QRgb colour;
    } places[] = {
        {"building under a later town area", 10.003, 50.003, palette::Building},
        {"town area", 10.001, 50.001, palette::TownArea},
        {"outside the town area", 10.0002, 50.0098, palette::Background},
        {"house number under a later building", 10.006, 50.006, palette::Number},
        {"building around it", 10.0065, 50.0055, palette::Building},
        {"house number near a cluster", 10.008, 50.002, palette::NumberNear},
        {"holed building", 10.0015, 50.0085, palette::Building},
        {"its hole", 10.0025, 50.0075, palette::TownArea},
    };
    for (const auto& place : places)
        EXPECT_EQ(at(place.lon, place.lat), place.colour) << place.what;
}

TEST(QuarncRender, AMapOfNoPointIsABlankSquare) {
    TTempDir dir;
    WriteMap(dir.File("empty.lmp"), {});
    std::string out;
    ASSERT_EQ(
        Quarnc("render " + dir.File("empty.lmp") + " -o " + dir.File("empty.png") + " --size 64",
               out),
        0)
        << out;
    const QImage picture(QString::fromStdString(dir.File("empty.png")));
    EXPECT_EQ(picture.size(), QSize(64, 64));
    EXPECT_EQ(CountColours(picture), (std::map<QRgb, int>{{palette::Background, 64 * 64}}));
}

TEST(QuarncRender, RefusesMalformedMapsAndBadArguments) {
    TTempDir dir;
    const std::string output = dir.File("out.png");
    WriteFile(output, "keep me");
    // A building whose record the end of the file cuts off.
    const auto cut = Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  03 00 13 00 00 00");
    WriteFile(dir.File("cut.lmp"), std::string(cut.begin(), cut.end()));
    std::string out;
    EXPECT_EQ(Quarnc("render " + dir.File("cut.lmp") + " -o " + output, out), 1);
    EXPECT_EQ(out, "quarnc: " + dir.File("cut.lmp") +
                       ": not a well-formed compiled map: record of 28 bytes cut off by the end of "
                       "the data (6 bytes left) at offset 16\n");
    EXPECT_EQ(ReadFile(output), "keep me");

    WriteMap(dir.File("good.lmp"), {{rkBuilding, Box(1, 1, 2, 2), ""}});
    for (const char* arguments :
         {"--size 8", "--size 9000", "--bbox 1,2,3", "--bbox 1,2,3,4,5", "--bbox 3,0,1,1",
          "--bbox 0,1,1,1", "--bbox a,b,c,d", "--bbox 0,0,1,nan", "--bbox -1e308,0,1e308,1",
          "--bbox 0,0,180.5,1", "--bbox 0,-90.5,1,1", "--bbox 37.5,95,37.6,96"}) {
        EXPECT_EQ(Quarnc("render " + dir.File("good.lmp") + " -o " + output + " " + arguments, out),
                  2)
            << arguments << "\n"
            << out;
    }
    EXPECT_EQ(ReadFile(output), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

// A box away from the map (latitude and longitude swapped, say) draws a blank picture, as
// asked, and says so on standard error; a box that a town area covers whole is not blank.
TEST(QuarncRender, SaysWhenNoRecordLiesInTheBox) {
    TTempDir dir;
    WriteMap(dir.File("town.lmp"), {{rkTownArea, Box(37.5, 55.7, 37.7, 55.8), ""}});
    const std::string render =
        "render " + dir.File("town.lmp") + " -o " + dir.File("x.png") + " --size 64 --bbox ";
    std::string out;
    ASSERT_EQ(Quarnc(render + "55.7,37.5,55.8,37.7", out), 0) << out;
    EXPECT_EQ(out, dir.File("x.png") +
                       ": 25 x 64 pixels, 1 records\nquarnc: no record lies in the box "
                       "55.7,37.5,55.8,37.7: the picture is blank\n");
    ASSERT_EQ(Quarnc(render + "37.6,55.75,37.61,55.76", out), 0) << out;
    EXPECT_EQ(out.find("no record"), std::string::npos) << out;
}

// quarnc draws through quarnc-render, found beside it or in ../libexec/quarn as installed;
// without it the command fails and says where it looked.
TEST(QuarncRender, RunsItsHelperBesideItOrInstalled) {
    TTempDir dir;
    WriteMap(dir.File("map.lmp"), {{rkBuilding, Box(1, 1, 2, 2), ""}});
    const std::filesystem::path quarnc(QUARNC_PATH);
    const std::filesystem::path bin = dir.Path() / "bin";
    const std::filesystem::path libexec = dir.Path() / "libexec" / "quarn";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(quarnc, bin / "quarnc");
    const std::string command = (bin / "quarnc").string() + " render " + dir.File("map.lmp") +
                                " -o " + dir.File("map.png") + " --size 64 2>&1";
    std::string out;
    EXPECT_EQ(RunCommand(command, out), 1);
    EXPECT_EQ(out, "quarnc: render needs quarnc-render, which is neither " +
                       (bin / "quarnc-render").string() + " nor " +
                       (libexec / "quarnc-render").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("map.png")));

    std::filesystem::create_directories(libexec);
    std::filesystem::copy_file(quarnc.parent_path() / "quarnc-render", libexec / "quarnc-render");
    EXPECT_EQ(RunCommand(command, out), 0) << out;
    EXPECT_EQ(out.rfind(dir.File("map.png") + ": ", 0), 0u) << out;
    EXPECT_FALSE(QImage(QString::fromStdString(dir.File("map.png"))).isNull());
}
