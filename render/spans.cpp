/*
 * Turns 8-bit masks into exact runs (maskSpans) or into one covering range per row (maskRows),
 * grows and unites those ranges, and copies image pixels run by run. rowSpans turns range rows
 * back into spans for the copies. Every output container is cleared or reassigned on entry, so the
 * same buffers can be reused from call to call.
 */
#include "render/spans.hpp"

#include <algorithm>
#include <cstring>

namespace glintara {
namespace {

bool isEmpty(const cv::Range& range) {
    return range.start >= range.end;
}

}  // namespace

void maskSpans(const cv::Mat& mask, SpanList& spans) {
    CV_Assert(mask.type() == CV_8UC1);
    spans.clear();
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        int x = 0;
        while (x < mask.cols) {
            // Skips the zeros before a run. When a row ends in zeros, start equals cols and the
            // test below adds nothing.
            while (x < mask.cols && row[x] == 0) {
                ++x;
            }
            const int start = x;
            while (x < mask.cols && row[x] != 0) {
                ++x;
            }
            if (x > start) {
                spans.push_back({y, start, x});
            }
        }
    }
}

void maskRows(const cv::Mat& mask, RowRanges& rows) {
    CV_Assert(mask.type() == CV_8UC1);
    // Every row starts empty, so a row with no non-zero pixel keeps (0, 0).
    rows.assign(mask.rows, cv::Range(0, 0));
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        const uchar* end = row + mask.cols;
        const uchar* first = std::find_if(row, end, [](uchar v) { return v != 0; });
        if (first == end) {
            continue;
        }
        // The backward search stops at first, which is known to be non-zero, so it always finds a
        // pixel. base() of that reverse iterator points one past the last non-zero pixel, which is
        // the exclusive end.
        const uchar* last =
            std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                         [](uchar v) { return v != 0; })
                .base();
        rows[y] = cv::Range(static_cast<int>(first - row), static_cast<int>(last - row));
    }
}

void growRows(const RowRanges& rows, int by, cv::Size size, RowRanges& grown) {
    // Each non-empty row, widened by `by` on both sides, is spread onto every row within `by`
    // above and below. For example, row 10 with [20, 30) and by = 2 widens rows 8 to 12 to at
    // least [18, 32). The output has size.height rows whatever rows.size() is.
    grown.assign(size.height, cv::Range(0, 0));
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (isEmpty(rows[y])) {
            continue;
        }
        const int start = std::max(0, rows[y].start - by);
        const int end = std::min(size.width, rows[y].end + by);
        for (int to = std::max(0, y - by); to <= std::min(size.height - 1, y + by); ++to) {
            widenRow(grown[to], start, end);
        }
    }
}

void uniteRows(RowRanges& into, const RowRanges& other) {
    CV_Assert(into.size() == other.size());
    for (std::size_t y = 0; y < into.size(); ++y) {
        if (!isEmpty(other[y])) {
            widenRow(into[y], other[y].start, other[y].end);
        }
    }
}

void rowSpans(const RowRanges& rows, SpanList& spans) {
    spans.clear();
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (!isEmpty(rows[y])) {
            spans.push_back({y, rows[y].start, rows[y].end});
        }
    }
}

int spanPixels(const SpanList& spans) {
    int pixels = 0;
    for (const Span& span : spans) {
        pixels += span.width();
    }
    return pixels;
}

void copySpans(const cv::Mat& source, const SpanList& spans, cv::Point at, cv::Range rows,
               cv::Mat& destination) {
    CV_Assert(source.type() == destination.type());
    const cv::Rect area(at, source.size());
    // The intersection equals the area only when the whole source rectangle lies inside the
    // destination, which keeps each memcpy below in bounds. A row's pixels are contiguous in a
    // cv::Mat, so each span is one copy.
    CV_Assert((area & cv::Rect(0, 0, destination.cols, destination.rows)) == area);
    const std::size_t pixelBytes = source.elemSize();
    for (const Span& span : spans) {
        const int row = at.y + span.y;
        // `rows` counts destination rows, so the span's row is first offset by at.y.
        if (row < rows.start || row >= rows.end) {
            continue;
        }
        std::memcpy(destination.ptr(row, at.x + span.x0), source.ptr(span.y, span.x0),
                    pixelBytes * static_cast<std::size_t>(span.width()));
    }
}

void copySpansClipped(const cv::Mat& source, const SpanList& spans, cv::Point at, cv::Range rows,
                      cv::Mat& destination) {
    CV_Assert(source.type() == destination.type());
    const std::size_t pixelBytes = source.elemSize();
    // The requested rows are also clamped to the destination's height, so a larger range simply
    // writes fewer rows.
    const int firstRow = std::max(rows.start, 0);
    const int endRow = std::min(rows.end, destination.rows);
    for (const Span& span : spans) {
        const int row = at.y + span.y;
        // Clips the span to the destination's columns. The source is read from column from - at.x,
        // so at.x = -5 and x0 = 2 give from = 0 and read from source column 5.
        const int from = std::max(at.x + span.x0, 0);
        const int to = std::min(at.x + span.x0 + span.width(), destination.cols);
        if (row < firstRow || row >= endRow || from >= to) {
            continue;
        }
        std::memcpy(destination.ptr(row, from), source.ptr(span.y, from - at.x),
                    pixelBytes * static_cast<std::size_t>(to - from));
    }
}

}  // namespace glintara
