// Colours of a page: sRGB to CIELAB, and the CIEDE2000 difference that
// decides when two colours are too alike to be two paint tubes. CIEDE2000 is
// written out here because no library on the machine has it (OpenCV has the
// conversion, not the difference); it follows Sharma, Wu and Dalal, "The
// CIEDE2000 color-difference formula: implementation notes, supplementary
// test data, and mathematical observations" (2005), whose test pairs the
// tests check.
#include "tools/page/page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const double kPi = 3.14159265358979323846;

// D65 white, as sRGB defines it.
static const double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

// A word's position in this table is its PageKind value: pageKindWord indexes the table by the
// kind, and pageKindFromWord casts the matching index back, so the two functions stay inverse.
static const char* const kKindWords[] = {"photo", "drawing", "lines"};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static double linearChannel(int value) {
    // Undoes the sRGB transfer curve. For example, 255 gives (1.055/1.055)^2.4 = 1, while 10 gives
    // 0.0392, which is under 0.04045, so it takes the straight part: 0.0392/12.92 ≈ 0.00304.
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The CIELAB f(t) is a cube root above 216/24389 and a straight line below it. pageRgb inverts it
// with the same two constants.
static double labCurve(double t) {
    const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

static double degrees(double radians) { return radians * 180.0 / kPi; }
static double radians(double degrees) { return degrees * kPi / 180.0; }

// The hue angle in degrees, 0 to 360; 0 for a colour without chroma.
static double hueAngle(double b, double a) {
    if (a == 0 && b == 0) return 0;
    // atan2 returns -180 to 180, so a = 0, b = -1 gives -90, which is returned as 270.
    double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

PageLab pageLab(const cv::Vec3b& rgb) {
    // The channels are read as red, green, blue in that order, so the Vec3b must hold red first.
    // White 255,255,255 gives x, y, z equal to the D65 white and every f equal to 1, so L is 100
    // and a and b are 0.
    double r = linearChannel(rgb[0]), g = linearChannel(rgb[1]), b = linearChannel(rgb[2]);
    double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    double fx = labCurve(x / kWhiteX), fy = labCurve(y / kWhiteY), fz = labCurve(z / kWhiteZ);
    return PageLab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

cv::Vec3b pageRgb(const PageLab& lab) {
    const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    double fy = (lab.L + 16.0) / 116.0, fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    // Inverts labCurve on each axis. Y tests L against k*e (which is 8) instead of cubing fy
    // first.
    double x = (fx * fx * fx > e ? fx * fx * fx : (116.0 * fx - 16.0) / k) * kWhiteX;
    double y = (lab.L > k * e ? fy * fy * fy : lab.L / k) * kWhiteY;
    double z = (fz * fz * fz > e ? fz * fz * fz : (116.0 * fz - 16.0) / k) * kWhiteZ;
    // The inverse of the XYZ matrix in pageLab, giving linear sRGB that may fall outside 0 to 1.
    double linear[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                        0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    cv::Vec3b rgb;
    for (int i = 0; i < 3; ++i) {
        // The value is clamped before the gamma curve, so a Lab colour outside the sRGB gamut
        // lands on 0 or 255 for that channel rather than raising a negative number to a fractional
        // power.
        double c = std::min(1.0, std::max(0.0, linear[i]));
        c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        rgb[i] = (uint8_t)std::lround(c * 255.0);
    }
    return rgb;
}

double ciede2000(const PageLab& x, const PageLab& y) {
    double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    double cMean = (c1 + c2) / 2;
    double c7 = std::pow(cMean, 7);
    // g stretches a for greyish pairs. When the mean chroma is 0, g is 0.5; when it is 25, the
    // root term is √0.5, so g ≈ 0.146.
    double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
    double hp1 = hueAngle(x.b, a1), hp2 = hueAngle(y.b, a2);

    double dL = y.L - x.L;
    double dC = cp2 - cp1;
    double dh = 0;
    // Hue difference counts only when both chromas are nonzero. Wrapping keeps it within ±180:
    // hues 350 and 10 give -340, which becomes 20.
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        if (dh > 180) dh -= 360;
        else if (dh < -180) dh += 360;
    }
    double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));

    double lMean = (x.L + y.L) / 2;
    double cpMean = (cp1 + cp2) / 2;
    double hMean = hp1 + hp2;
    // With hues 350 and 10, the gap of 340 is over 180 and the sum of 360 is not below 360, so the
    // mean is (360-360)/2 = 0, not 180. When either chroma is zero, the plain sum is kept.
    if (cp1 * cp2 != 0) {
        if (std::fabs(hp1 - hp2) <= 180) hMean /= 2;
        else if (hp1 + hp2 < 360) hMean = (hMean + 360) / 2;
        else hMean = (hMean - 360) / 2;
    }
    double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
               0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    double cp7 = std::pow(cpMean, 7);
    double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    double l50 = (lMean - 50) * (lMean - 50);
    double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    double sc = 1 + 0.045 * cpMean;
    double sh = 1 + 0.015 * cpMean * t;
    // The rotation term grows only near a mean hue of 275, where dTheta peaks at 30 degrees. It
    // couples the chroma and hue differences.
    double rt = -std::sin(radians(2 * dTheta)) * rc;
    double tl = dL / sl, tc = dC / sc, th = dH / sh;
    // Swapping the arguments flips the sign of dL, dC and dH but leaves every square and the
    // product tc*th unchanged, so the result is the same either way.
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double closestPaletteDistance(const std::vector<cv::Vec3b>& palette) {
    // 1000 is returned when the palette has fewer than two colours and no pair is compared. Each
    // of the n(n-1)/2 pairs converts both colours afresh.
    double closest = 1000;
    for (size_t i = 0; i < palette.size(); ++i)
        for (size_t j = i + 1; j < palette.size(); ++j)
            closest = std::min(closest, ciede2000(pageLab(palette[i]), pageLab(palette[j])));
    return closest;
}

const char* pageKindWord(PageKind kind) { return kKindWords[kind]; }

bool pageKindFromWord(const std::string& word, PageKind* kind) {
    for (int k = 0; k < 3; ++k)
        if (word == kKindWords[k]) {
            *kind = (PageKind)k;
            return true;
        }
    return false;
}
