// Stroke placement of the Oil Paint, Impasto and Pastel media: one StrokeRecord per seed point
// that lands on a visible pixel, with a jittered size, a stroke vector traced across the
// direction field (perpendicular to the field's vector) until the colour changes, and a
// slightly varied colour sampled from the 8-bit working colour image (in both pipelines).
//
// PlaceStrokes reads, from the image set, the colour image (format, components, rectangle),
// the strength and both direction images, and the edges image's rectangle, which is the
// placement's image rectangle; all of them are required and must cover the same rectangle
// (RenderException otherwise, out unchanged). Seeds reach ceil(radius) beyond the image; their
// colour is that of the nearest image pixel. Transparent pixels (alpha 0) get no stroke.
//
// Reproducible: the same images, arguments and seed give the same records, byte for byte,
// however many threads place them. The seed points take progress 0..0.4 of the sink, placing
// them 0.4..1, in blocks of 100 points side by side (ParallelFor), an abort test before each;
// an abort in the seed points leaves out unchanged, one in the placement leaves the records
// of the blocks before the first unfinished one, each complete. The images are only read.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "image/Progress.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

// Replaces out. size and minimumSize are brush sizes in pixels (their maximum must be
// positive); density runs from 0 (sparse) to 1 (dense); the base stroke length is
// radius × (lengthFactor + 0.5).
void PlaceStrokes(std::vector<StrokeRecord>& out, float size, AbortTester& abort,
                  const StrokeImageSet& images, int seed, double density, float minimumSize,
                  double lengthFactor, float colorVariation, ProgressUpdateSink& progress);

// Sets the stroke's vector (dx, dy) for the length and may move its anchor and change its
// size. Anchors on or beyond the image's outermost pixels get half the length across the field,
// no colour test and their size unchanged. Reads the colour, strength and direction images,
// which must cover one rectangle; the stroke's colour must have the colour image's format.
void TraceStrokeDirection(StrokeRecord& stroke, const StrokeImageSet& images, float length);

// Replaces out with one record per point of 0 .. count - 1 that the placement keeps, in point
// order, made in blocks of 100 points side by side (ParallelFor) with the numbers of one loop:
// a placement whose generators move on by a fixed number of draws per kept point counts the
// kept points of each block first, so each block knows where they stand at its start.
// kept(first, end) counts the points of first .. end - 1 that make a record;
// place(first, end, keptBefore, records) fills records[0 ..] for them, keptBefore being the
// kept points before first. Both run on any thread and only read shared data. The progress runs
// over the blocks; an abort test comes before each, and an exception leaves the records of the
// blocks before the first unfinished one, each complete.
void PlaceInBlocks(std::vector<StrokeRecord>& out, std::size_t count, AbortTester& abort,
                   ProgressUpdateSink& progress,
                   const std::function<std::size_t(std::size_t first, std::size_t end)>& kept,
                   const std::function<void(std::size_t first, std::size_t end,
                                            std::size_t keptBefore, StrokeRecord* records)>& place);

// The same for a placement of paths: place(first, end, keptBefore, paths) appends the paths of
// the kept points of first .. end - 1 to its block's own list (empty at the start), and out is
// replaced by the blocks' lists joined in block order. An exception leaves out as it was.
void PlaceInBlocks(
    std::vector<StrokePath>& out, std::size_t count, AbortTester& abort,
    ProgressUpdateSink& progress,
    const std::function<std::size_t(std::size_t first, std::size_t end)>& kept,
    const std::function<void(std::size_t first, std::size_t end, std::size_t keptBefore,
                             std::vector<StrokePath>& paths)>& place);

// The same for a placement that tells of each point on its own whether it is kept.
void PlaceInBlocksWhere(
    std::vector<StrokeRecord>& out, std::size_t count, AbortTester& abort,
    ProgressUpdateSink& progress, const std::function<bool(std::size_t)>& keptPoint,
    const std::function<void(std::size_t first, std::size_t end, std::size_t keptBefore,
                             StrokeRecord* records)>& place);

}  // namespace pigmora
