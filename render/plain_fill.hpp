// The fill, defined plainly: the star's own lattice of tiles carried on over the whole canvas,
// painted before the star. The star's 13 point-up tiles sit at the lattice points m u + n v
// (u = P0 - P1, v = P0 - P2 of the tile-scale up triangle) and its 12 point-down tiles at
// Q1 + m u + n v; the fill paints every other such tile whose box meets the canvas, point-up
// ones first, each group by m and then n, at origin
//   x = trunc(bx + 0.99 (m ux + n vx)), y likewise (Q1x + m ux + n vx for a point-down tile),
// with the star's base (bx, by) and its 0.99 pulled in the same 32-bit float. A point-up tile
// carries the picture turned by 120 ((m - n) mod 3) degrees: the base tile blurred three times,
// or the tiles turned by 120 and 240. A point-down tile carries the mirror image at angle
// + 120 ((n - m) mod 3), blurred twice. Each goes through its mask grown by one pixel all round,
// so that neighbours overlap and leave no hairline; then the star is painted over them.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "render/geometry.hpp"
#include "render/plain_render.hpp"

namespace glintara {

struct FillTile {
    bool up;   // a point-up tile, or a point-down one
    int m, n;  // its lattice point
    cv::Point origin;
    int turnClass;  // 0, 1 or 2: which of the three turns (or mirror images) it carries
};

// Every fill tile whose tileSide-square box meets the canvas, in the order they are painted;
// into `tiles`, cleared first, which allocates only when it has not held as many before.
void fillTilesInto(const Triangles& tileTriangles, cv::Point base, int tileSide, cv::Size canvas,
                   std::vector<FillTile>& tiles);
std::vector<FillTile> fillTiles(const Triangles& tileTriangles, cv::Point base, int tileSide,
                                cv::Size canvas);

// Paints the fill on the canvas (cleared by the caller): the six tile images made from the
// brightened square as the star makes them, each fill tile through its grown mask.
void fillPlainly(PlainScratch& scratch, const cv::Mat& squareImage, double angle,
                 const Triangles& tileTriangles, cv::Mat& outputImage);

}  // namespace glintara
