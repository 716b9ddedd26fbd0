// Generates a large, realistic Polish-format map, deterministic from a seed: a header,
// roads and other sections that the compiler passes over, buildings (some with holes),
// town areas and crowded house numbers. The share of the file's bytes that stand in the
// "Data" lines of sections the compiler selects is a setting.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

// Gathers lines in memory and hands them to the FILE in large blocks, counting bytes as lines are
// added, so the counts also cover what is still buffered. It doesn't close the FILE: the owner
// must do so after the destructor's last flush.
class TMapWriter {
  public:
    TMapWriter(FILE* out, bool crlf) : fOut(out), fEol(crlf ? "\r\n" : "\n") {}
    ~TMapWriter() { Flush(); }

    // The size counted includes the line end, two bytes with CR LF. A data line counts whole,
    // "Data0=" too, while the type, label and end lines of a selected section add only to the
    // total.
    void Line(const std::string& text, bool selectedData = false) {
        fBuffer += text;
        fBuffer += fEol;
        const uint64_t bytes = text.size() + fEol.size();
        fTotal += bytes;
        if (selectedData)
            fSelected += bytes;
        if (fBuffer.size() > (1 << 20))
            Flush();
    }
    void Flush() {
        std::fwrite(fBuffer.data(), 1, fBuffer.size(), fOut);
        fBuffer.clear();
    }
    uint64_t Total() const { return fTotal; }
    // Before the first line the total is 0, and the test avoids dividing by it.
    double SelectedShare() const { return fTotal ? double(fSelected) / double(fTotal) : 0; }

  private:
    FILE* fOut;
    std::string fEol;
    std::string fBuffer;
    uint64_t fTotal = 0;
    uint64_t fSelected = 0;
};

// Degrees with a varying number of decimals, as converters write them.
std::string Degrees(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Writes one section per public call, around a current place that Building moves and the other
// sections only read. Since one random engine serves every choice, adding or removing a draw
// changes all that follows in the map.
class TGenerator {
  public:
    TGenerator(uint64_t seed, TMapWriter& out) : fRandom(seed), fOut(out) {}

    void Header() {
        fOut.Line("[IMG ID]");
        fOut.Line("CodePage=1252");
        fOut.Line("ID=77000001");
        fOut.Line("Name=Generated test map");
        fOut.Line("Levels=3");
        fOut.Line("Level0=24");
        fOut.Line("[END-IMG ID]");
        fOut.Line("");
    }

    // The odds are per call, not per byte: 55% a building, 42% a run of house numbers, 3% a town
    // area.
    void Selected() {
        const double pick = Uniform(0, 1);
        if (pick < 0.55)
            Building();
        else if (pick < 0.97)
            HouseNumbers();
        else
            TownArea();
    }

    void PassedOver() {
        const double pick = Uniform(0, 1);
        if (pick < 0.6)
            Road();
        else if (pick < 0.85)
            OtherPoi();
        else
            OtherPolygon();
    }

  private:
    double Uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(fRandom);
    }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(fRandom); }

    void MoveSomewhere() {
        fLat = 45.0 + Uniform(0, 10);
        fLon = 20.0 + Uniform(0, 20);
    }

    // Both numbers share one precision, drawn anew for each pair, so a single line mixes 5, 6 and
    // 7 decimals.
    std::string Pair(double lat, double lon) {
        const int decimals = Int(5, 7);
        return "(" + Degrees(lat, decimals) + "," + Degrees(lon, decimals) + ")";
    }

    // Spaces the points evenly on an ellipse, with size as its half-height in degrees of latitude.
    // The factor 1.6 makes it look nearly round on the ground: at latitude 50 a degree of
    // longitude is about 0.64 of a degree of latitude, and 1 / 0.64 is about 1.56.
    std::string Ring(double lat, double lon, double size, int points, bool close) {
        std::string line = "Data0=";
        for (int i = 0; i < points; ++i) {
            const double angle = 6.283185307 * i / points;
            if (i)
                line += ',';
            line += Pair(lat + size * std::sin(angle), lon + size * 1.6 * std::cos(angle));
        }
        // The position of angle 0 again: its sine is 0 and its cosine 1, which leaves only the
        // longitude offset.
        if (close)
            line += "," + Pair(lat, lon + size * 1.6);
        return line;
    }

    void Building() {
        // Int includes both bounds, so this is 1 chance in 201. Otherwise the place drifts by
        // small steps, and successive buildings form a cluster.
        if (Int(0, 200) == 0)
            MoveSomewhere();
        fLat += Uniform(-0.0005, 0.0005);
        fLon += Uniform(-0.0008, 0.0008);
        // Repeating 0x13 gives it 3 chances in 7. The index drawn below must stay within this
        // array's length.
        static const char* types[] = {"0x13", "0x13", "0x13", "0x6C", "0x6D", "0x6E", "0x6F"};
        fOut.Line("[POLYGON]");
        fOut.Line(std::string("Type=") + types[Int(0, 6)]);
        if (Int(0, 3) == 0)
            fOut.Line("Label=Building " + std::to_string(Int(1, 999)));
        fOut.Line("EndLevel=1");
        const double size = Uniform(0.00005, 0.0002);
        fOut.Line(Ring(fLat, fLon, size, Int(4, 9), Int(0, 1) == 0), true);
        // A second Data0 line in the same section makes the hole. At a third of the size it fits
        // even in a four-point outline, whose sides come no closer to the centre than about 0.71
        // of the size, measured before rounding.
        if (Int(0, 9) == 0)
            fOut.Line(Ring(fLat, fLon, size / 3, Int(4, 6), false), true);
        fOut.Line("[END]");
        fOut.Line("");
    }

    // The place is not moved here, so calls with no building in between pile their numbers onto
    // the same spot.
    void HouseNumbers() {
        // A street of house numbers, several close to each other.
        const int count = Int(3, 12);
        for (int i = 0; i < count; ++i) {
            fOut.Line("[POI]");
            fOut.Line("Type=0x3300");
            const int number = Int(1, 250);
            std::string label = std::to_string(number);
            if (Int(0, 7) == 0)
                label += char('a' + Int(0, 3));
            // Independent of the letter above, so a label such as "12b/3" can occur, about once in
            // 128.
            if (Int(0, 15) == 0)
                label += "/" + std::to_string(Int(1, 9));
            fOut.Line("Label=" + label);
            fOut.Line(std::string("Data0=") +
                          Pair(fLat + Uniform(-0.0004, 0.0004), fLon + Uniform(-0.0004, 0.0004)),
                      true);
            fOut.Line("[END]");
            fOut.Line("");
        }
    }

    void TownArea() {
        fOut.Line("[POLYGON]");
        fOut.Line("Type=0x0" + std::to_string(Int(1, 3)));
        fOut.Line("Label=Town " + std::to_string(Int(1, 5000)));
        // With up to 201 pairs of about 20 bytes or more, this one line can exceed 4 kB and lift
        // the selected share noticeably in a small map.
        fOut.Line(Ring(fLat, fLon, Uniform(0.005, 0.03), Int(20, 200), true), true);
        fOut.Line("[END]");
        fOut.Line("");
    }

    void Road() {
        fOut.Line("[POLYLINE]");
        fOut.Line("Type=0x0" + std::to_string(Int(1, 7)));
        fOut.Line("Label=Street " + std::to_string(Int(1, 9999)));
        fOut.Line("RoadID=" + std::to_string(Int(1, 9999999)));
        fOut.Line("RouteParam=3,0,0,0,0,0,0,0,0,0,0,0");
        std::string line = "Data0=";
        // Copies, so that the road's walk leaves the place of the buildings where it was.
        double lat = fLat, lon = fLon;
        const int points = Int(2, 25);
        for (int i = 0; i < points; ++i) {
            if (i)
                line += ',';
            lat += Uniform(-0.001, 0.001);
            lon += Uniform(-0.001, 0.001);
            line += Pair(lat, lon);
        }
        // Written without the selected flag: these bytes only dilute the share.
        fOut.Line(line);
        fOut.Line("Nod1=0," + std::to_string(Int(1, 9999999)) + ",0");
        fOut.Line("[END]");
        fOut.Line("");
    }

    void OtherPoi() {
        fOut.Line("[POI]");
        fOut.Line("Type=0x2F0" + std::to_string(Int(0, 9)));
        fOut.Line("Label=Shop " + std::to_string(Int(1, 9999)));
        fOut.Line("Data0=" + Pair(fLat + Uniform(-0.001, 0.001), fLon + Uniform(-0.001, 0.001)));
        fOut.Line("[END]");
        fOut.Line("");
    }

    void OtherPolygon() {
        fOut.Line("[POLYGON]");
        // Gives 0x40 to 0x49, which overlaps none of the types that Building and TownArea write.
        fOut.Line("Type=0x4" + std::to_string(Int(0, 9)));
        fOut.Line(Ring(fLat, fLon, Uniform(0.001, 0.005), Int(5, 40), true));
        fOut.Line("[END]");
        fOut.Line("");
    }

    std::mt19937_64 fRandom;
    TMapWriter& fOut;
    double fLat = 50.0;
    double fLon = 30.0;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates a large Polish-format map for benchmarks"};
    std::string output;
    double sizeMb = 100;
    double share = 0.2;
    uint64_t seed = 1;
    bool crlf = false;
    app.add_option("-o,--output", output, "The map to write")->required();
    app.add_option("--size-mb", sizeMb, "Approximate size in MB (10^6 bytes)");
    app.add_option(
           "--selected-share", share,
           "Share of the bytes in Data lines of selected sections (0.2: a country, 0.5: a city)")
        ->check(CLI::Range(0.01, 0.9));
    app.add_option("--seed", seed, "Seed of the random generator");
    app.add_flag("--crlf", crlf, "End lines with CR LF");
    CLI11_PARSE(app, argc, argv);

    // Binary mode keeps the line ends as the writer made them, so the bytes counted match the
    // bytes in the file on every platform.
    FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) {
        std::perror(output.c_str());
        return 1;
    }
    {
        // The enclosing block ends the writer's life, and so flushes its last lines, before fclose
        // below.
        TMapWriter writer(out, crlf);
        TGenerator generator(seed, writer);
        generator.Header();
        const auto target = uint64_t(sizeMb * 1e6);
        // Steers by feedback after every section: with a share of 0.2, a map now at 0.15 gets a
        // selected section and one at 0.21 a passed-over one. The size is tested between sections,
        // so the last one is completed and may overshoot the target.
        while (writer.Total() < target) {
            if (writer.SelectedShare() < share)
                generator.Selected();
            else
                generator.PassedOver();
        }
        std::fprintf(stderr, "%s: %.1f MB, %.3f of the bytes in selected Data lines\n",
                     output.c_str(), double(writer.Total()) / 1e6, writer.SelectedShare());
    }
    // Closing writes out what stdio still buffers, so an error such as a full disk may first show
    // here.
    if (std::fclose(out) != 0) {
        std::perror(output.c_str());
        return 1;
    }
    return 0;
}
