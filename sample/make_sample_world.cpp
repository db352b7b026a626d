// Draws the bundled sample world, an invented island, into the directory given as the argument:
// the map picture "bigmap.jpg" (660 × 760) and the place database "mwmain.gdb" that goes with it.
// Everything follows from one fixed seed, so every run writes the same two files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int Width = 660;
constexpr int Height = 760;
constexpr std::uint64_t Seed = 0x5EA5C0A57ull;

// ---- randomness and noise ---------------------------------------------------------------------

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Random {
public:
    explicit Random(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next() { return Mix(FState += 0x9E3779B97F4A7C15ull); }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    std::uint64_t FState;
};

double Lattice(int x, int y, std::uint64_t layer) {
    const std::uint64_t h =
        Mix(Seed ^ layer * 0x632BE59BD9B4E019ull ^ static_cast<std::uint32_t>(x) * 0x9E3779B1ull ^
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32);
    return static_cast<double>(h >> 11) * 0x1.0p-53 * 2.0 - 1.0;
}

double Fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Smooth value noise in [-1, 1].
double Noise(double x, double y, std::uint64_t layer) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double u = Fade(x - fx), v = Fade(y - fy);
    const double a = Lattice(ix, iy, layer), b = Lattice(ix + 1, iy, layer);
    const double c = Lattice(ix, iy + 1, layer), d = Lattice(ix + 1, iy + 1, layer);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Summed octaves, each half as strong and twice as fine as the one before.
double Fractal(double x, double y, int octaves, std::uint64_t layer) {
    double sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise(x, y, layer + static_cast<std::uint64_t>(i));
        norm += amplitude;
        amplitude *= 0.5;
        x = x * 2.03 + 17.1;
        y = y * 1.97 - 9.4;
    }
    return sum / norm;
}

// ---- terrain ----------------------------------------------------------------------------------

struct Terrain {
    std::vector<double> height = std::vector<double>(Width * Height); // > 0 on land
    std::vector<int> seaDistance = std::vector<int>(Width * Height);  // to the nearest land, sea only
    double& At(int x, int y) { return height[y * Width + x]; }
    double At(int x, int y) const { return height[y * Width + x]; }
    bool Land(int x, int y) const { return At(x, y) > 0; }
};

double Bump(double x, double y, double cx, double cy, double radius) {
    const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius);
    return std::exp(-d2);
}

Terrain MakeTerrain() {
    Terrain t;
    // The island's outline: a main body with a horn in the north-east, a peninsula in the
    // south-west and a hook in the south-east, two bays cut in, and islets offshore.
    struct Blob {
        double x, y, rx, ry, weight;
    };
    static const Blob blobs[] = {
        {330, 370, 215, 250, 1.0}, {480, 175, 105, 80, 0.9}, {190, 610, 85, 115, 0.9},
        {480, 615, 75, 62, 0.8},   {250, 170, 120, 80, 0.7}, {135, 410, 70, 85, -0.9},
        {575, 430, 55, 45, -0.8},  {330, 700, 60, 35, -0.6}, {85, 150, 24, 20, 0.8},
        {600, 705, 22, 18, 0.8},   {70, 690, 26, 20, 0.8},   {615, 75, 18, 15, 0.7},
        {610, 300, 14, 12, 0.6},
    };
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Warp the coordinates so that the coast frays into coves and headlands.
            const double wx = x + 40 * Fractal(x / 110.0, y / 110.0, 5, 10);
            const double wy = y + 40 * Fractal(x / 110.0 + 40, y / 110.0 - 30, 5, 20);
            double shape = 0;
            for (const Blob& b : blobs) {
                const double dx = (wx - b.x) / b.rx, dy = (wy - b.y) / b.ry;
                shape += b.weight * std::exp(-(dx * dx + dy * dy) * 1.6);
            }
            double h = 0.9 * (std::min(shape, 1.3) - 0.45) + 0.30 * Fractal(x / 130.0, y / 130.0, 6, 30);
            // A ridged mountain spine from the north-west to the south-east.
            const double along = (x - 330) * 0.55 + (y - 380) * 0.83;
            const double across =
                (x - 330) * 0.83 - (y - 380) * 0.55 + 45 * Fractal(x / 90.0, y / 90.0, 3, 40);
            const double ridge = 1 - std::abs(Fractal(x / 55.0, y / 55.0, 4, 50));
            h += 0.28 * std::exp(-across * across / (2 * 55.0 * 55.0)) *
                 std::exp(-along * along / (2 * 230.0 * 230.0)) * ridge * ridge;
            // A lone volcanic peak on the north-east horn.
            h += 0.30 * Bump(x, y, 478, 182, 30);
            // Keep a frame of open sea round the whole picture.
            const double edge = std::min({x, y, Width - 1 - x, Height - 1 - y}) / 35.0;
            if (edge < 1) h -= (1 - edge) * 0.4;
            t.At(x, y) = h;
        }

    // Chamfer distance from every sea pixel to the nearest land, for the depth shading.
    std::vector<int>& d = t.seaDistance;
    constexpr int Far = 1 << 20;
    for (int i = 0; i < Width * Height; ++i)
        d[i] = t.height[i] > 0 ? 0 : Far;
    const auto relax = [&](int x, int y, int dx, int dy, int cost) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) return;
        d[y * Width + x] = std::min(d[y * Width + x], d[ny * Width + nx] + cost);
    };
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            relax(x, y, -1, 0, 3), relax(x, y, 0, -1, 3), relax(x, y, -1, -1, 4), relax(x, y, 1, -1, 4);
        }
    for (int y = Height - 1; y >= 0; --y)
        for (int x = Width - 1; x >= 0; --x) {
            relax(x, y, 1, 0, 3), relax(x, y, 0, 1, 3), relax(x, y, 1, 1, 4), relax(x, y, -1, 1, 4);
        }
    for (int& v : d)
        v /= 3;
    return t;
}

// ---- the picture ------------------------------------------------------------------------------

struct Colour {
    double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Land colours by the share of the land that lies lower, blended between stops: beach, meadow,
// forest, moor, rock, snow. Ranking keeps the bands in proportion whatever the heights.
Colour LandColour(double rank) {
    struct Stop {
        double at;
        Colour c;
    };
    static const Stop stops[] = {
        {0.000, {190, 174, 128}}, {0.025, {178, 166, 118}}, {0.05, {116, 146, 78}}, {0.30, {86, 128, 62}},
        {0.55, {58, 100, 50}},    {0.72, {80, 98, 58}},     {0.84, {112, 102, 78}}, {0.93, {126, 118, 106}},
        {0.985, {168, 164, 158}}, {0.998, {228, 230, 234}},
    };
    if (rank <= stops[0].at) return stops[0].c;
    for (std::size_t i = 1; i < std::size(stops); ++i)
        if (rank < stops[i].at)
            return Mix(stops[i - 1].c, stops[i].c,
                       (rank - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops[std::size(stops) - 1].c;
}

class Picture {
public:
    Picture() : FPixels(Width * Height * 3) {}
    void Set(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        std::uint8_t* p = &FPixels[(y * Width + x) * 3];
        p[0] = static_cast<std::uint8_t>(std::clamp(std::lround(c.r), 0L, 255L));
        p[1] = static_cast<std::uint8_t>(std::clamp(std::lround(c.g), 0L, 255L));
        p[2] = static_cast<std::uint8_t>(std::clamp(std::lround(c.b), 0L, 255L));
    }
    Colour Get(int x, int y) const {
        const std::uint8_t* p = &FPixels[(y * Width + x) * 3];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    void Blend(int x, int y, Colour c, double alpha) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        Set(x, y, Mix(Get(x, y), c, alpha));
    }
    const std::vector<std::uint8_t>& Pixels() const { return FPixels; }

private:
    std::vector<std::uint8_t> FPixels; // red, green, blue
};

void PaintTerrain(const Terrain& t, Picture& picture) {
    std::vector<double> land;
    for (double h : t.height)
        if (h > 0) land.push_back(h);
    std::sort(land.begin(), land.end());
    const auto rank = [&](double h) {
        return static_cast<double>(std::lower_bound(land.begin(), land.end(), h) - land.begin()) /
               land.size();
    };
    const Colour shallow{52, 104, 140}, deep{14, 36, 74}, surf{92, 142, 164};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const double grain = Fractal(x / 3.0, y / 3.0, 2, 60);
            if (!t.Land(x, y)) {
                const int d = t.seaDistance[y * Width + x];
                Colour c = Mix(shallow, deep, std::pow(std::min(d / 70.0, 1.0), 0.7));
                // Depth is also read from the sea floor's own height, so banks show as paler water.
                c = Mix(c, shallow, std::clamp((t.At(x, y) + 0.25) * 1.6, 0.0, 0.5));
                if (d <= 2) c = Mix(c, surf, d == 1 ? 0.55 : 0.25);
                const double ripple = 2.5 * grain;
                picture.Set(x, y, {c.r + ripple, c.g + ripple, c.b + ripple});
                continue;
            }
            const double h = t.At(x, y);
            Colour c = LandColour(std::clamp(rank(h) + 0.04 * Fractal(x / 25.0, y / 25.0, 3, 70), 0.0, 1.0));
            // Hill shading: light from the north-west.
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, Width - 1);
            const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, Height - 1);
            const double gx = (t.At(x1, y) - t.At(x0, y)) * 70, gy = (t.At(x, y1) - t.At(x, y0)) * 70;
            const double light = (-gx * -0.7071 + -gy * -0.7071 + 1.0) / std::sqrt(gx * gx + gy * gy + 1.0);
            const double shade = std::clamp(0.45 + 0.75 * light, 0.55, 1.3);
            const double speck = 5 * grain;
            picture.Set(x, y, {c.r * shade + speck, c.g * shade + speck, c.b * shade + speck});
        }
}

// Rivers: every land pixel drains to the neighbour it was reached from when the land is flooded
// from the sea upwards, lowest first (so every hollow has a way out); pixels that collect enough
// of the land above them are drawn as water, wider downstream.
void PaintRivers(const Terrain& t, Picture& picture) {
    const int n = Width * Height;
    std::vector<int> downstream(n, -1);
    std::vector<char> reached(n, 0);
    std::vector<int> order;
    order.reserve(n);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int i = 0; i < n; ++i)
        if (t.height[i] <= 0) reached[i] = 1;
    for (int y = 1; y < Height - 1; ++y)
        for (int x = 1; x < Width - 1; ++x) {
            const int i = y * Width + x;
            if (!reached[i]) continue;
            for (int d : {-1, 1, -Width, Width})
                if (!reached[i + d]) {
                    queue.push({-1.0, i});
                    break;
                }
        }
    while (!queue.empty()) {
        const auto [level, i] = queue.top();
        queue.pop();
        const int x = i % Width, y = i / Width;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) continue;
                const int j = ny * Width + nx;
                if (reached[j]) continue;
                reached[j] = 1;
                downstream[j] = i;
                order.push_back(j);
                // A little noise on the way up makes the courses meander instead of running straight.
                const double h = t.height[j] + 0.006 * Noise(nx / 6.0, ny / 6.0, 80);
                queue.push({std::max(level, h), j});
            }
    }
    std::vector<int> catchment(n, 1);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (downstream[*it] >= 0) catchment[downstream[*it]] += catchment[*it];

    const Colour water{56, 104, 146};
    constexpr int Source = 2600;
    for (int j : order) {
        if (catchment[j] < Source) continue;
        const int x = j % Width, y = j / Width;
        const double width = 0.45 + 0.35 * std::log2(static_cast<double>(catchment[j]) / Source);
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                const double reach = width - std::hypot(ox, oy) + 0.5;
                if (reach > 0) picture.Blend(x + ox, y + oy, water, std::min(reach, 0.9));
            }
    }
}

// ---- places -----------------------------------------------------------------------------------

enum class Site { Town, Coast, Upland, Anywhere };

struct PlaceName {
    const char* name;
    int tier;
    const char* type;
    Site site;
    const char* note;
};

// Every name here is made up for this sample.
const PlaceName Names[] = {
    {"Harrowmere", 0, "city", Site::Town, "Seat of the island council, built round a tidal lake."},
    {"Kestrelholm", 0, "city", Site::Upland, "Hill fortress city; falconers' guild hall."},
    {"Saltmarch", 0, "city", Site::Coast, "Salt pans and the largest fish market."},
    {"Brindlecross", 0, "city", Site::Town, "Crossroads of the four old roads."},
    {"Port Quillon", 0, "city", Site::Coast, "Deep-water harbour and shipwrights."},
    {"Duskwater", 1, "town", Site::Coast, "Fishing town facing the evening sea."},
    {"Orrisford", 1, "town", Site::Town, "Stone bridge and tollhouse."},
    {"Ambervale", 1, "town", Site::Town, "Orchards and cider presses."},
    {"Wrenhallow", 1, "town", Site::Town, "Market town with a weekly fair."},
    {"Fennick Bay", 1, "town", Site::Coast, "Whalers' town in a sheltered bay."},
    {"Sorrel Gate", 1, "town", Site::Upland, "Walled town guarding the mountain pass."},
    {"Lanternfall", 1, "town", Site::Coast, "Lighthouse town on the headland."},
    {"Mossbarrow", 2, "village", Site::Town, "Peat cutters and a barrow older than the roads."},
    {"Eddisham", 2, "village", Site::Town, "Mill village on a slow river."},
    {"Greywhistle", 2, "village", Site::Upland, "Shepherds' village where the wind sings in the rocks."},
    {"Copperkiln", 2, "village", Site::Upland, "Smelters' village below the old copper workings."},
    {"Hollin's Rest", 2, "inn", Site::Anywhere, "Coaching inn, famous for its pies."},
    {"Vantreth", 2, "village", Site::Town, "Weavers and dyers."},
    {"Oxbell", 2, "village", Site::Town, "Cattle market with a cracked bell."},
    {"Marrowlea", 2, "village", Site::Coast, "Kelp gatherers' village."},
    {"Quenby Abbey", 2, "abbey", Site::Anywhere, "Brewers' abbey with a great library."},
    {"Tumbledown Mill", 3, "mill", Site::Town, "A mill that has not turned in years."},
    {"Stagger's Ford", 3, "ford", Site::Town, "Shallow crossing, treacherous after rain."},
    {"Brackenhythe", 3, "hamlet", Site::Coast, "A handful of boat sheds."},
    {"Olden Cairn", 3, "landmark", Site::Upland, "Standing stones on a bare hill."},
    {"Whitlow Tower", 3, "tower", Site::Upland, "Ruined watchtower."},
    {"Skerrow Light", 3, "lighthouse", Site::Coast, "Beacon over the skerries."},
    {"Netherby Camp", 3, "camp", Site::Anywhere, "Charcoal burners' camp."},
    {"Crookshaw", 3, "hamlet", Site::Town, "Woodland hamlet."},
    {"Alder Farm", 3, "farm", Site::Town, "Horse breeders."},
    {"Peat Hollow", 3, "hamlet", Site::Anywhere, "Damp, but friendly."},
    {"Gloamwell Cave", 4, "cave", Site::Upland, "A well-shaft cave, said to be bottomless."},
    {"Thistledown", 4, "hamlet", Site::Town, "Three cottages and a goat."},
    {"Old Wyrm Barrow", 4, "ruin", Site::Upland, "Burial mound of a forgotten chieftain."},
    {"Sleet Pass", 4, "pass", Site::Upland, "Closed by snow half the year."},
    {"Heron's Watch", 4, "hide", Site::Coast, "Bird hide on the marsh edge."},
    {"Kettle Spring", 4, "spring", Site::Upland, "Warm spring that steams in winter."},
    {"Grimmet Tor", 4, "peak", Site::Upland, "Granite tor with a wide view."},
    {"Ferrow Mine", 4, "mine", Site::Upland, "Abandoned iron mine."},
    {"Sable Chapel", 4, "chapel", Site::Anywhere, "Black-stone wayside chapel."},
    {"Rookery Ruins", 4, "ruin", Site::Anywhere, "Roofless manor full of rooks."},
    {"Blindwater Shrine", 4, "shrine", Site::Coast, "Shrine by a murky pool."},
    {"Dunnock Hut", 4, "hut", Site::Anywhere, "A trapper's hut."},
    {"Cinder Knoll", 4, "landmark", Site::Upland, "Blackened hill where the beacon fires burned."},
};

struct Placed {
    const PlaceName* place;
    int px, py;
};

bool Fits(const Terrain& t, const PlaceName& place, int x, int y) {
    // Labels run right and down from the point, so keep clear of the right and bottom edges; the
    // capitals' labels show on the half-size map too, where they are twice as long.
    const int rightMargin = place.tier == 0 ? 150 : 110;
    if (x < 30 || y < 30 || x > Width - rightMargin || y > Height - 40) return false;
    const Site site = place.site;
    if (!t.Land(x, y)) return false;
    const double h = t.At(x, y);
    switch (site) {
    case Site::Town:
        return h > 0.04 && h < 0.30;
    case Site::Coast:
        for (int dy = -7; dy <= 7; ++dy)
            for (int dx = -7; dx <= 7; ++dx)
                if (!t.Land(std::clamp(x + dx, 0, Width - 1), std::clamp(y + dy, 0, Height - 1)))
                    return h < 0.2;
        return false;
    case Site::Upland:
        return h > 0.32 && h < 0.62;
    case Site::Anywhere:
        return h > 0.03 && h < 0.5;
    }
    return false;
}

std::vector<Placed> PlacePlaces(const Terrain& t, Random& random) {
    // Important places stand further apart, so their labels do not collide at the zoom levels
    // where they show.
    static const int spacing[] = {120, 70, 44, 30, 26};
    std::vector<Placed> placed;
    // A place with no room left is dropped rather than forced on top of another.
    for (const PlaceName& place : Names) {
        for (int attempt = 0; attempt < 200000; ++attempt) {
            const int x = static_cast<int>(random.Uniform(0, Width));
            const int y = static_cast<int>(random.Uniform(0, Height));
            if (!Fits(t, place, x, y)) continue;
            // Relax the spacing slowly if the island is crowded.
            const double need = spacing[place.tier] * std::max(0.5, 1.0 - attempt / 20000.0);
            bool clear = true;
            for (const Placed& other : placed) {
                const double d = std::hypot(other.px - x, other.py - y);
                const double n = std::max(need, spacing[other.place->tier] * 0.6);
                // A label reaches about 80 pixels to the right: keep places on one line apart.
                if (d < n || (std::abs(other.py - y) < 14 && std::abs(other.px - x) < 90)) clear = false;
            }
            if (clear) {
                placed.push_back({&place, x, y});
                break;
            }
        }
    }
    return placed;
}

// Roads join the important places along the shortest links that stay on land, as a tree.
void PaintRoads(const Terrain& t, Picture& picture, const std::vector<Placed>& places) {
    std::vector<const Placed*> nodes;
    for (const Placed& p : places)
        if (p.place->tier <= 2) nodes.push_back(&p);
    const auto onLand = [&](const Placed& a, const Placed& b) {
        const int steps = static_cast<int>(std::hypot(b.px - a.px, b.py - a.py));
        for (int s = 0; s <= steps; ++s) {
            const int x = a.px + (b.px - a.px) * s / std::max(steps, 1);
            const int y = a.py + (b.py - a.py) * s / std::max(steps, 1);
            if (!t.Land(x, y) || t.At(x, y) > 0.5) return false;
        }
        return true;
    };
    std::vector<bool> joined(nodes.size(), false);
    joined[0] = true;
    const Colour road{172, 142, 98};
    for (std::size_t added = 1; added < nodes.size(); ++added) {
        double best = 1e9;
        std::size_t from = 0, to = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            for (std::size_t j = 0; j < nodes.size(); ++j) {
                if (!joined[i] || joined[j]) continue;
                const double d = std::hypot(nodes[i]->px - nodes[j]->px, nodes[i]->py - nodes[j]->py);
                if (d < best && d < 190 && onLand(*nodes[i], *nodes[j])) best = d, from = i, to = j;
            }
        if (best >= 1e9) break;
        joined[to] = true;
        // A gentle bend through a displaced midpoint, drawn as a dotted line.
        const Placed& a = *nodes[from];
        const Placed& b = *nodes[to];
        const double bend = 0.12 * Noise(a.px / 7.0 + b.py / 11.0, b.px / 13.0, 90);
        const double mx = (a.px + b.px) / 2.0 - (b.py - a.py) * bend;
        const double my = (a.py + b.py) / 2.0 + (b.px - a.px) * bend;
        const int steps = static_cast<int>(best * 1.2) + 1;
        for (int s = 0; s <= steps; ++s) {
            const double u = static_cast<double>(s) / steps;
            const double x = (1 - u) * (1 - u) * a.px + 2 * u * (1 - u) * mx + u * u * b.px;
            const double y = (1 - u) * (1 - u) * a.py + 2 * u * (1 - u) * my + u * u * b.py;
            if ((s / 3) % 3 == 2) continue;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (ix >= 0 && iy >= 0 && ix < Width && iy < Height && t.Land(ix, iy))
                picture.Blend(ix, iy, road, 0.9);
        }
    }
}

// Settlements get a small dark cluster of roofs, so the map shows them without the markers.
void PaintSettlements(Picture& picture, const std::vector<Placed>& places, Random& random) {
    const Colour roof{92, 62, 48};
    for (const Placed& p : places) {
        const int houses = p.place->tier == 0 ? 16 : p.place->tier == 1 ? 8 : p.place->tier == 2 ? 4 : 0;
        for (int i = 0; i < houses; ++i) {
            const int spread = p.place->tier == 0 ? 6 : 4;
            const int x = p.px + 2 + static_cast<int>(random.Uniform(-spread, spread));
            const int y = p.py + 2 + static_cast<int>(random.Uniform(-spread, spread));
            picture.Blend(x, y, roof, 0.75);
            picture.Blend(x + 1, y, roof, 0.6);
        }
    }
}

// A faint graticule over the sea, as on a chart.
void PaintGrid(const Terrain& t, Picture& picture) {
    const Colour line{120, 160, 185};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if ((x % 110 == 0 || y % 110 == 0) && !t.Land(x, y)) picture.Blend(x, y, line, 0.18);
}

// ---- output -----------------------------------------------------------------------------------

bool WriteJpeg(const std::string& path, const Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err); // a tool: libjpeg's own handler reports and exits
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = Width;
    cinfo.image_height = Height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Full-resolution colour keeps thin rivers and roads crisp.
    for (int i = 0; i < 3; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<std::uint8_t>& pixels = picture.Pixels();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(&pixels[cinfo.next_scanline * Width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// Pixel (px, py) of the full-size map as world units: the centre of the pixel, so that the
// viewer's projection, which truncates, lands on that pixel.
int WorldX(int px) {
    return static_cast<int>(std::lround((px + 0.5) / 0.0022 - 125000));
}
int WorldY(int py) {
    return static_cast<int>(std::lround((Height - py - 0.5) / 0.0021714286 - 130000));
}

const char* Area(int px, int py) {
    static const char* areas[3][3] = {{"North-West Reach", "Northern Heights", "North-East Reach"},
                                      {"Western Shore", "Heartland", "Eastern Shore"},
                                      {"South-West Fens", "Southern Downs", "South-East Capes"}};
    return areas[std::min(py * 3 / Height, 2)][std::min(px * 3 / Width, 2)];
}

bool WriteDatabase(const std::string& path, const std::vector<Placed>& places) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // CR LF throughout, as a file made on a desktop. The header lines must not contain the
    // three letters that start a record.
    const auto line = [&](const std::string& text) { out << text << "\r\n"; };
    line("; Sample world database: invented places of an invented island.");
    line("; Each entry: name, type, area, tier (0 = most important), people, note, world X,Y.");
    line("");
    for (const Placed& p : places) {
        const int people = p.place->tier == 0   ? 4000 + (p.px * 37 + p.py * 11) % 6000
                           : p.place->tier == 1 ? 900 + (p.px * 13 + p.py * 7) % 1800
                           : p.place->tier == 2 ? 120 + (p.px * 7 + p.py * 3) % 400
                                                : (p.px + p.py) % 40;
        line("[location]");
        line(std::string("name: ") + p.place->name);
        line(std::string("type: ") + p.place->type);
        line(std::string("area: ") + Area(p.px, p.py));
        line("tier: " + std::to_string(p.place->tier));
        line("ppl:  " + std::to_string(people));
        line(std::string("note: ") + p.place->note);
        line("pos:  " + std::to_string(WorldX(p.px)) + "," + std::to_string(WorldY(p.py)));
        line("");
    }
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    Random random(Seed);
    const Terrain terrain = MakeTerrain();
    Picture picture;
    PaintTerrain(terrain, picture);
    PaintGrid(terrain, picture);
    PaintRivers(terrain, picture);
    const std::vector<Placed> places = PlacePlaces(terrain, random);
    PaintRoads(terrain, picture, places);
    PaintSettlements(picture, places, random);
    if (!WriteJpeg(dir + "/bigmap.jpg", picture)) {
        std::fprintf(stderr, "cannot write %s/bigmap.jpg\n", dir.c_str());
        return 1;
    }
    if (!WriteDatabase(dir + "/mwmain.gdb", places)) {
        std::fprintf(stderr, "cannot write %s/mwmain.gdb\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s/bigmap.jpg (%d x %d) and %s/mwmain.gdb (%zu places)\n", dir.c_str(), Width, Height,
                dir.c_str(), places.size());
    return 0;
}
