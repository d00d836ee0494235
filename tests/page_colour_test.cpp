// tintaria-page's own pieces that a run of the program cannot show alone: the
// CIEDE2000 colour difference against the published test pairs, the colour
// conversions it rests on, and how file names become page names and slugs.
#include "tools/page/page.h"

#include <gtest/gtest.h>

namespace {

// Two CIELAB colours and the difference published for them.
struct SharmaPair {
    PageLab x, y;
    double difference;
};

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations", table 1: all 34 pairs. They are made to
// catch the mistakes a plausible implementation makes (hue means across 0/360 degrees, the
// rotation term, achromatic colours).
const SharmaPair kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(PageColour, Ciede2000MatchesThePublishedPairs) {
    // Rows count from 1 so a failure names the pair as the table numbers it.
    int row = 1;
    for (const SharmaPair& pair : kSharmaPairs) {
        EXPECT_NEAR(pair.difference, ciede2000(pair.x, pair.y), 0.00005) << "pair " << row;
        EXPECT_NEAR(pair.difference, ciede2000(pair.y, pair.x), 0.00005) << "pair " << row << ", turned round";
        ++row;
    }
}

// Known sRGB colours in CIELAB (D65), and back to the same bytes.
TEST(PageColour, SrgbToLabAndBack) {
    struct Known {
        cv::Vec3b rgb;
        PageLab lab;
    } known[] = {
        {{255, 255, 255}, {100.0, 0.0, 0.0}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}},
        {{255, 0, 0}, {53.2408, 80.0925, 67.2032}},
        {{0, 0, 255}, {32.2970, 79.1875, -107.8602}},
        {{128, 128, 128}, {53.5850, 0.0, 0.0}},
    };
    for (const Known& k : known) {
        // The known values are matched to within 0.01 in each of L, a and b.
        PageLab lab = pageLab(k.rgb);
        EXPECT_NEAR(k.lab.L, lab.L, 0.01);
        EXPECT_NEAR(k.lab.a, lab.a, 0.01);
        EXPECT_NEAR(k.lab.b, lab.b, 0.01);
    }
    // Eighteen colours, v = 0, 15, ... 255; v = 15 gives (15, 240, 105). Converting to Lab and
    // back must give exactly the same bytes.
    for (int v = 0; v < 256; v += 15) {
        cv::Vec3b rgb(v, 255 - v, (v * 7) % 256);
        EXPECT_EQ(rgb, pageRgb(pageLab(rgb))) << v;
    }
}

// Names drop the folder and extension, turn underscores, hyphens and whitespace into spaces, keep
// a leading dot, fall back to "page" when nothing is left and stop at 64 bytes. Slugs are lower
// case with hyphens in place of spaces and the ß, no leading dot, at most 40 bytes: the long name
// is cut after "past" at 64 bytes and its slug after "on" at 40.
TEST(PageNames, FromFileNamesAndToSlugs) {
    struct Case {
        const char* file;
        const char* name;
        const char* slug;
    } cases[] = {
        {"/home/anna/Pictures/dog.jpg", "dog", "dog"},
        {"my_best-drawing.png", "my best drawing", "my-best-drawing"},
        {"Großmutters Katze.JPG", "Großmutters Katze", "gro-mutters-katze"},
        {"  __.png", "page", "page"},
        {".hidden", ".hidden", "hidden"},
        {"no extension", "no extension", "no-extension"},
        {"a\tb\nc.png", "a b c", "a-b-c"},
        {"very long name of a picture that goes on and on and on well past sixty four bytes.png",
         "very long name of a picture that goes on and on and on well past", "very-long-name-of-a-picture-that-goes-on"},
    };
    for (const Case& c : cases) {
        std::string name = pageNameFromFile(c.file);
        EXPECT_EQ(c.name, name) << c.file;
        EXPECT_LE(name.size(), 64u);
        EXPECT_EQ("", pageNameProblem(name)) << c.file;
        std::string slug = pageSlug(name);
        EXPECT_EQ(c.slug, slug) << c.file;
        EXPECT_LE(slug.size(), 40u);
    }
    // Rejected names: empty, one byte over 64, holding a tab, or holding the bytes 0xff 0xfe.
    EXPECT_NE("", pageNameProblem(""));
    EXPECT_NE("", pageNameProblem(std::string(65, 'x')));
    EXPECT_NE("", pageNameProblem("tab\there"));
    EXPECT_NE("", pageNameProblem("\xff\xfe"));
}

}  // namespace
