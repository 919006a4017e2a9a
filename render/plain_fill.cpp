// The fill's lattice and its plain painting.
#include "render/plain_fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "render/placement_table.hpp"
#include "render/tiles.hpp"

namespace glintara {
namespace {

// The f suffix rounds 0.99 to a 32-bit float before it is widened, so kPull holds that float's
// value and not the double nearest 0.99.
constexpr double kPull = 0.99f;  // the star's own, in 32-bit float

struct LatticePoint {
    int m, n;
};

// Where the star's own tiles are: the fill leaves them to it.
constexpr std::array<LatticePoint, 13> kStarUp{{{0, 0},
                                                {1, 1},
                                                {-2, 1},
                                                {1, -2},
                                                {-1, -1},
                                                {2, -1},
                                                {-1, 2},
                                                {1, 0},
                                                {-1, 1},
                                                {0, -1},
                                                {-1, 0},
                                                {1, -1},
                                                {0, 1}}};
// Checked only for point-down candidates; a pair listed here still gets a point-up fill tile
// unless kStarUp also lists it.
constexpr std::array<LatticePoint, 12> kStarDown{{{0, 0},
                                                  {1, 1},
                                                  {2, -1},
                                                  {-1, 2},
                                                  {0, 1},
                                                  {1, -1},
                                                  {2, 0},
                                                  {-1, 0},
                                                  {1, 0},
                                                  {-1, 1},
                                                  {0, 2},
                                                  {0, -1}}};

template <std::size_t N>
bool isStars(const std::array<LatticePoint, N>& star, int m, int n) {
    return std::any_of(star.begin(), star.end(),
                       [&](const LatticePoint& p) { return p.m == m && p.n == n; });
}

// C++ % keeps the dividend's sign, so the +3 and the second % bring negatives into 0..2: -4 % 3 is
// -1, +3 gives 2, and 2 % 3 stays 2.
int classOf(int difference) {
    return ((difference % 3) + 3) % 3;
}

}  // namespace

// Works out the lattice steps u = P0 - P1 and v = P0 - P2 in double from the float vertices. It
// then walks a square of (m, n) pairs, point-up tiles first and then point-down ones, and skips
// the star's own pairs and any tile whose box misses the canvas.
void fillTilesInto(const Triangles& t, cv::Point base, int tileSide, cv::Size canvas,
                   std::vector<FillTile>& tiles) {
    // clear keeps the vector's capacity, which is why a reused vector does not allocate again.
    tiles.clear();
    const cv::Point2f& p0 = t.upTriangle[0];
    const double ux = double(p0.x) - double(t.upTriangle[1].x);
    const double uy = double(p0.y) - double(t.upTriangle[1].y);
    const double vx = double(p0.x) - double(t.upTriangle[2].x);
    const double vy = double(p0.y) - double(t.upTriangle[2].y);
    const cv::Point2f& q1 = t.downTriangle[1];
    // Far enough in m and n that no tile meeting the canvas is missed: a lattice step is at
    // least the triangle's height, and the canvas is crossed in (W + H) of those at most.
    const double step = std::min(std::hypot(ux, uy), std::hypot(vx, vy)) * std::sqrt(3.0) / 2;
    // Truncated, plus two spare steps. For a 640x640 canvas, a 153-pixel tile and a step of 50,
    // this gives (640 + 640 + 306) / 50 = 31.72, so reach is 33 and there are 67 x 67 candidates
    // per orientation.
    const int reach = static_cast<int>((canvas.width + canvas.height + 2 * tileSide) / step) + 2;
    const cv::Rect canvasBox({0, 0}, canvas);
    for (const bool up : {true, false}) {
        for (int m = -reach; m <= reach; ++m) {
            for (int n = -reach; n <= reach; ++n) {
                if (up ? isStars(kStarUp, m, n) : isStars(kStarDown, m, n)) {
                    continue;
                }
                const double sx = up ? m * ux + n * vx : double(q1.x) + m * ux + n * vx;
                const double sy = up ? m * uy + n * vy : double(q1.y) + m * uy + n * vy;
                // static_cast truncates toward zero, so an x of -0.6 becomes 0, not -1; the sum
                // stays in double until then.
                const cv::Point origin(static_cast<int>(base.x + kPull * sx),
                                       static_cast<int>(base.y + kPull * sy));
                // Only the tile's square box is tested, not its mask, so a kept tile may still
                // paint nothing on the canvas.
                if ((cv::Rect(origin, cv::Size(tileSide, tileSide)) & canvasBox).empty()) {
                    continue;
                }
                // The orientations use opposite differences: a point-up (2, 0) has class 2, and a
                // point-down (2, 0) has (0 - 2) mod 3 = 1.
                tiles.push_back({up, m, n, origin, classOf(up ? m - n : n - m)});
            }
        }
    }
}

std::vector<FillTile> fillTiles(const Triangles& tileTriangles, cv::Point base, int tileSide,
                                cv::Size canvas) {
    std::vector<FillTile> tiles;
    fillTilesInto(tileTriangles, base, tileSide, canvas, tiles);
    return tiles;
}

// Builds the six pictures in s.tileImage and keeps clones of them, then grows both masks and
// copies each fill tile's clipped part through its grown mask. s.maskUp and s.maskDown must
// already hold this frame's masks.
void fillPlainly(PlainScratch& s, const cv::Mat& squareImage, double angle,
                 const Triangles& tileTriangles, cv::Mat& outputImage) {
    const int blur = s.geometry.blurSide;
    // The six pictures a fill tile carries, as the star's placements 5, 8, 11, 17, 21 and 25
    // hold them.
    std::array<cv::Mat, 3> up, down;
    makeBaseTile(squareImage, s.tileImage);
    for (int pass = 0; pass < 3; ++pass) {
        blurTile(s.tileImage, blur);
    }
    // Cloned because the next make overwrites s.tileImage.
    up[0] = s.tileImage.clone();
    makeRotatedTile(squareImage, 120.0, s.warpImage, s.tileImage);
    up[1] = s.tileImage.clone();
    makeRotatedTile(squareImage, 240.0, s.warpImage, s.tileImage);
    up[2] = s.tileImage.clone();
    const TileMake mirrors[] = {TileMake::Mirrored0, TileMake::Mirrored120, TileMake::Mirrored240};
    for (int k = 0; k < 3; ++k) {
        makeMirroredTile(squareImage, mirrorAngle(mirrors[k], angle), s.warpImage, s.flipImage,
                         s.tileImage);
        blurTile(s.tileImage, blur);
        blurTile(s.tileImage, blur);
        down[k] = s.tileImage.clone();
    }
    cv::Mat grownUp, grownDown;
    growMask(s.maskUp, grownUp);
    growMask(s.maskDown, grownDown);

    const int side = s.tileImage.rows;
    const cv::Point base = placementOrigin(outputImage.size(), s.tileImage.size());
    const cv::Rect canvasBox({0, 0}, outputImage.size());
    for (const FillTile& tile : fillTiles(tileTriangles, base, side, outputImage.size())) {
        const cv::Rect box(tile.origin, cv::Size(side, side));
        const cv::Rect seen = box & canvasBox;  // clipped to the canvas
        // Where the clipped part starts inside the tile: a box at (-20, 30) on a 640-pixel canvas
        // is seen from (0, 30), so the tile is read from (20, 0).
        const cv::Rect inTile(seen.tl() - box.tl(), seen.size());
        const cv::Mat& picture = tile.up ? up[tile.turnClass] : down[tile.turnClass];
        // Tiles are copied in fillTiles' order, so where grown masks overlap, the later tile's
        // pixels stay.
        picture(inTile).copyTo(outputImage(seen), (tile.up ? grownUp : grownDown)(inTile));
    }
}

}  // namespace glintara
