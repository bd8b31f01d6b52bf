/*
 * Converts sRGB colours to CAM16 hue and chroma with an L* tone, and finds a displayable colour
 * for a requested triple. The first direction is direct: linear RGB, then XYZ, then CAM16 under
 * one shared set of viewing conditions. The second is a search: solve() bisects the chroma, and
 * for each chroma findCamByJ() bisects the lightness J until the colour left after 8-bit clipping
 * has the wanted tone. An Hct is then measured from that final colour, so it reports what was
 * reached, not what was asked.
 */
#include "core/ui/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kPi = std::numbers::pi;
// Scaled so that Y is 100, like all XYZ values here. It equals the row sums of kSrgbToXyz times
// 100, so sRGB white lands on it.
constexpr std::array<double, 3> kWhiteD65 = { 95.047, 100.0, 108.883 };

using Matrix = std::array<std::array<double, 3>, 3>;
// This matrix and the next undo each other, as do the two sRGB ones below. Change them only in
// pairs, or colours drift on a round trip.
constexpr Matrix kXyzToCam16Rgb = { { { 0.401288, 0.650173, -0.051461 }, { -0.250268, 1.204414, 0.045854 },
    { -0.002079, 0.048952, 0.953127 } } };
constexpr Matrix kCam16RgbToXyz = { { { 1.8620678, -1.0112547, 0.14918678 },
    { 0.38752654, 0.62144744, -0.00897398 }, { -0.0158415, -0.03412294, 1.0499644 } } };
constexpr Matrix kSrgbToXyz = { { { 0.41233895, 0.35762064, 0.18051042 }, { 0.2126, 0.7152, 0.0722 },
    { 0.01932141, 0.11916382, 0.95034478 } } };
constexpr Matrix kXyzToSrgb = { { { 3.2413774792388685, -1.5376652402851851, -0.49885366846268053 },
    { -0.9691452513005321, 1.8758853451067872, 0.04156585616912061 },
    { 0.05562093689691305, -0.20395524564742123, 1.0571799111220335 } } };

std::array<double, 3> multiply(const Matrix &m, const std::array<double, 3> &v)
{
    return { m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
        m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2], m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2] };
}

// fmod keeps the sign of its argument, hence the correction: 390 becomes 30, and -30 becomes 330.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

// sRGB component 0..255 to linear 0..100.
double linearized(int component)
{
    const double n = component / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// Linear 0..100 to an sRGB component 0..255.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    // Colours outside sRGB are cut off here, channel by channel, which can shift their hue and
    // tone. The search in findCamByJ() measures the colour after this step for that reason.
    return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// A cube root with a straight line near black. The two meet at kEpsilon, where kKappa * t is 8 and
// both give 24/116.
double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}
double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

double yFromLstar(double lstar)
{
    // L* 50 gives 66/116 cubed, about 0.184, so Y is about 18.4: mid-grey reflects far less than
    // half the light.
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}
double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

QRgb argbFromXyz(const std::array<double, 3> &xyz)
{
    const auto lin = multiply(kXyzToSrgb, xyz);
    return qRgb(delinearized(lin[0]), delinearized(lin[1]), delinearized(lin[2]));
}

std::array<double, 3> xyzFromArgb(QRgb argb)
{
    return multiply(
        kSrgbToXyz, { linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb)) });
}

double lstarFromArgb(QRgb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

// The grey of a tone. Tone 50 has Y 18.4 and becomes 119 in all three channels.
QRgb argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return qRgb(c, c, c);
}

// The standard sRGB viewing conditions: D65, 200 lux (adapting luminance
// 200/pi of a mid-grey), mid-grey background, average surround.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    std::array<double, 3> rgbD;

    // Built once on first use. Both directions of the conversion must read the same conditions, or
    // toArgb() would not undo fromArgb().
    static const ViewingConditions &standard()
    {
        static const ViewingConditions vc = make(200.0 / kPi * yFromLstar(50.0) / 100.0, 50.0, 2.0);
        return vc;
    }

    static ViewingConditions make(double adaptingLuminance, double backgroundLstar, double surround)
    {
        ViewingConditions vc {};
        const auto rgbW = multiply(kXyzToCam16Rgb, kWhiteD65);
        const double f = 0.8 + surround / 10.0;
        // A surround of 2.0 makes f 1.0 and c 0.69, the upper end of this interpolation.
        vc.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                        : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        // The degree of adaptation to the white point. At 1 the loop below scales white to 100 in
        // each channel, at 0 it leaves the channels alone.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        vc.nc = f;
        for (int i = 0; i < 3; ++i)
            vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        vc.flRoot = std::pow(vc.fl, 0.25);
        vc.n = yFromLstar(backgroundLstar) / kWhiteD65[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;
        std::array<double, 3> rgbA {};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The response of white, by the same formula as p2 * nbb in fromArgb(), so that white
        // comes out with J = 100.
        vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
        return vc;
    }
};

struct Cam16
{
    double hue = 0, chroma = 0, j = 0, jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromArgb(QRgb argb)
    {
        const auto &vc = ViewingConditions::standard();
        const auto rgbT = multiply(kXyzToCam16Rgb, xyzFromArgb(argb));
        std::array<double, 3> rgbA {};
        for (int i = 0; i < 3; ++i) {
            const double rgbD = vc.rgbD[i] * rgbT[i];
            // The power needs a non-negative base, so it works on the magnitude and signum()
            // restores the sign afterwards.
            const double af = std::pow(vc.fl * std::abs(rgbD) / 100.0, 0.42);
            rgbA[i] = signum(rgbD) * 400.0 * af / (af + 27.13);
        }
        const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
        const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
        const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
        const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
        const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
        const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        // The 0.305 keeps the divisor above zero for black, where u is 0; black then gets chroma
        // 0.
        const double t = p1 * std::hypot(a, b) / (u + 0.305);
        const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
        const double chroma = alpha * std::sqrt(j / 100.0);
        return fromJch(j, chroma, hue);
    }

    static Cam16 fromJch(double j, double chroma, double hue)
    {
        const auto &vc = ViewingConditions::standard();
        Cam16 cam;
        cam.j = j;
        cam.chroma = chroma;
        cam.hue = hue;
        const double m = chroma * vc.flRoot;
        const double hueRadians = hue * kPi / 180.0;
        // The starred fields are coordinates for distance() only; toArgb() works from j, chroma
        // and hue. J 50 maps to about 63, while 0 and 100 stay put.
        cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
        const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
        cam.astar = mstar * std::cos(hueRadians);
        cam.bstar = mstar * std::sin(hueRadians);
        return cam;
    }

    double distance(const Cam16 &other) const
    {
        const double dJ = jstar - other.jstar, dA = astar - other.astar, dB = bstar - other.bstar;
        return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
    }

    QRgb toArgb() const
    {
        const auto &vc = ViewingConditions::standard();
        // Black would divide by zero here, and a colour without chroma needs no scaling, so both
        // take 0.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
        const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
        const double hRad = hue * kPi / 180.0;
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double p2 = ac / vc.nbb;
        const double hSin = std::sin(hRad), hCos = std::cos(hRad);
        // Finds how far along the hue direction the point lies, by solving the equation for t in
        // fromArgb() for the length of (a, b).
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const std::array<double, 3> rgbA = { (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
            (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0, (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0 };
        std::array<double, 3> rgbF {};
        for (int i = 0; i < 3; ++i) {
            // Inverts the 400x / (x + 27.13) compression. A response beyond 400 turns the quotient
            // negative, and max() keeps that away from the fractional power.
            const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
            const double rgbC = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
            rgbF[i] = rgbC / vc.rgbD[i];
        }
        return argbFromXyz(multiply(kCam16RgbToXyz, rgbF));
    }
};

// For a fixed hue and chroma, searches the CAM16 lightness J whose clipped
// sRGB colour has the wanted tone and still shows the hue faithfully.
std::optional<Cam16> findCamByJ(double hue, double chroma, double tone)
{
    // Halving 100 until the gap is at most 0.01 takes 14 steps unless an exact hit ends the loop
    // sooner.
    double low = 0.0, high = 100.0;
    double bestDl = 1000.0, bestDe = 1000.0;
    std::optional<Cam16> best;
    while (std::abs(low - high) > 0.01) {
        const double mid = low + (high - low) / 2.0;
        const QRgb clipped = Cam16::fromJch(mid, chroma, hue).toArgb();
        const double clippedLstar = lstarFromArgb(clipped);
        const double dL = std::abs(tone - clippedLstar);
        // The cheap tone test comes first, so the full CAM16 conversion runs only for near hits.
        if (dL < 0.2) {
            const Cam16 camClipped = Cam16::fromArgb(clipped);
            // The clipped colour is compared with one of its own J and chroma at the wanted hue,
            // so only a hue shift counts. Chroma lost in clipping does not reject a candidate.
            const double dE = camClipped.distance(Cam16::fromJch(camClipped.j, camClipped.chroma, hue));
            if (dE <= 1.0 && dE <= bestDe) {
                bestDl = dL;
                bestDe = dE;
                best = camClipped;
            }
        }
        if (bestDl == 0.0 && bestDe == 0.0)
            break;
        // Bisection relies on the tone rising with J: too dark moves the lower bound up, otherwise
        // the upper one comes down.
        if (clippedLstar < tone)
            low = mid;
        else
            high = mid;
    }
    return best;
}

QRgb solve(double hue, double chroma, double tone)
{
    // Near the ends of the tone range, or below chroma 1, hue hardly shows, so a grey of that tone
    // is returned without a search. Tone 99.5 already rounds to 100.
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    // Chroma is searched downwards: the requested one when it is displayable,
    // else the highest displayable one at this hue and tone.
    double high = chroma, mid = chroma, low = 0.0;
    bool firstLoop = true;
    std::optional<Cam16> answer;
    while (std::abs(low - high) >= 0.4) {
        const auto possible = findCamByJ(hue, mid, tone);
        if (firstLoop) {
            // The first pass tries the full requested chroma, so a request that fits costs a
            // single inner search.
            if (possible)
                return possible->toArgb();
            firstLoop = false;
            mid = low + (high - low) / 2.0;
            continue;
        }
        if (!possible) {
            high = mid;
        } else {
            // Keeps the best chroma so far and tries higher. For a request of 36 that failed, the
            // next tries are 18, then 9 or 27, until the gap is below 0.4.
            answer = possible;
            low = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    // If no chroma passed, the tone is still honoured, as a grey.
    return answer ? answer->toArgb() : argbFromLstar(tone);
}

} // namespace

// Rebuilding the value with qRgb makes it opaque, whatever alpha came in.
Hct::Hct(QRgb argb)
    : m_argb(qRgb(qRed(argb), qGreen(argb), qBlue(argb)))
{
    const Cam16 cam = Cam16::fromArgb(m_argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(m_argb);
}

Hct Hct::fromArgb(QRgb argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solve(hue, chroma, std::clamp(tone, 0.0, 100.0)));
}
