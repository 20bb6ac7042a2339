/*
 * Brings up to date what a painting run's tiles read: brush textures, mask layers and buffers,
 * paper, and the analysis of the working source. Parallel jobs write only their own slot or
 * images, and progress is reported from the calling thread. Brush textures load completely or not
 * at all, while a paper that fails to load lets the run go on. The analysis is a chain whose steps
 * read what earlier ones wrote, so their order matters; the structure tensor either follows the
 * chain or runs beside it.
 */
#include "styles/common/MediumSetup.h"

#include <QLoggingCategory>
#include <algorithm>
#include <new>
#include <vector>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "imageops/Lighting.h"
#include "imageops/PaperTile.h"
#include "render/Media.h"
#include "render/StyleSettings.h"
#include "strokes/BrushTexture.h"
#include "strokes/PaperTexture.h"

namespace pigmora {

Q_LOGGING_CATEGORY(lcMediumSetup, "pigmora.media.setup")

void LoadBrushTextures(std::shared_ptr<TextureList>& list, int groups, int kinds,
                       const BrushTextureFile* files, int fileCount, ProgressUpdateSink& progress) {
    try {
        // The new list is stored before it is filled, so every way out by an exception must reset
        // it; otherwise the next run would find a partly filled list.
        list = std::make_shared<TextureList>(groups, kinds);
        progress.Update(0.0);
        // The files are decoded side by side; the sets take them in table order.
        std::vector<std::shared_ptr<Image<unsigned char>>> images(
            std::size_t(std::max(fileCount, 0)));
        // Each job writes only its own slot of a vector that is already at full size, so no lock
        // is needed. Appending waits for the loop below, as the position of a texture in its set
        // depends on the order of the calls.
        ParallelFor(fileCount, [&](int i) {
            images[std::size_t(i)] = BrushTexture::ReadTexture(QString::fromLatin1(files[i].name));
        });
        for (int i = 0; i < fileCount; ++i) {
            const BrushTextureFile& f = files[i];
            if (!images[std::size_t(i)]) {
                qCWarning(lcMediumSetup) << "brush texture" << f.name << "could not be read";
                throw RenderException();
            }
            list->GetBrushTexture(f.group)->AppendTexture(f.kind, images[std::size_t(i)]);
            // The next entry's group tells when a group is finished, so the table must keep the
            // files of a group together. With 4 groups, the last file of group 1 reports 2 / 4 =
            // 0.5.
            if (i + 1 == fileCount || files[i + 1].group != f.group)
                progress.Update(double(f.group + 1) / groups);
        }
    } catch (const RenderAbortException&) {
        list.reset();
        throw;
    } catch (const std::bad_alloc&) {
        list.reset();
        throw;
    } catch (...) {
        list.reset();
        // The RenderException thrown for an unreadable file also arrives here and leaves as a new
        // one. Aborts and lack of memory have their own handlers above because callers tell them
        // apart by type.
        throw RenderException();
    }
}

template <typename T>
void UpdateMaskLayers(ParameterKey medium, PigmoraPipelineData<T>& data, StageRunInfo<T>* info) {
    const ParameterMap& p = *info->parameters;
    data.layers.FromString(GetStringParameter(p, "PBco"_key));
    const ParameterKey masks[3] = {"PBm1"_key, "PBm2"_key, "PBm3"_key};
    for (int layer = 0; layer < 3; ++layer)
        data.layers.SetMaskString(layer, GetStringParameter(p, masks[layer]));
    data.layers.HoldValuesToRanges();
    // The margin is rounded up so that a fraction is not cut off: 12.2 grows the rect by 13 pixels
    // on each side. Without a tile output the buffers are asked for over an empty rect.
    const Rect grown =
        info->tileOutput
            ? info->tileOutput->GetRect().Inflated(CeilToInt(GetStrokeMargin(medium, p, info)))
            : Rect();
    for (int layer = 0; layer < 3; ++layer)
        data.UpdateMaskBuffer(layer, info->purpose, GetStringParameter(p, masks[layer]), grown,
                              info);
}

template <typename T>
void UpdatePaper(PigmoraPipelineData<T>& data, double& paperScale, StageRunInfo<T>* info,
                 bool paperChanged, ProgressUpdateSink& progress) {
    const ParameterMap& p = *info->parameters;
    const int paper = GetIntParameter(p, "CVpt"_key);
    // Returns without touching the held texture, the scaled paper or paperScale and without
    // reporting progress, so results of an earlier run may still be there.
    if (paper == "CVp0"_key)
        return;
    if (!data.paperTexture || paperChanged) {
        try {
            // The assignment takes place only after the load has returned, so an exception leaves
            // the earlier texture in place.
            data.paperTexture = LoadPaperTexture(paper);
        } catch (const std::exception&) {
            // The picture is still worth having without its paper: render on with what was
            // held before, or with no paper at all.
            qCWarning(lcMediumSetup)
                << "paper texture" << KeyToText(paper) << "could not be loaded";
        }
    }
    progress.Update(0.5);
    ProgressRange scaling(&progress, 0.5, 1.0);
    // 'CVcs' is a percentage: 150 is passed on as the factor 1.5.
    paperScale = ScalePaperTexture(data.paperTexture, data.scaledPaper,
                                   GetIntParameter(p, "CVcs"_key) * 0.01, *info, info->abortTester,
                                   &scaling);
    // An empty scaled paper must not go with a scale left from an earlier run or returned by the
    // call.
    if (!data.scaledPaper)
        paperScale = 0.0;
}

// Hands over the pointers as they stand. AnalyseWorkingSource makes new images, so a set taken
// before it does not follow the change and has to be taken again.
StrokeImageSet AnalysisImages::Guides() const {
    StrokeImageSet s;
    s.color = working;
    s.strength = strength;
    s.edges = edges;
    s.luminance = luminance;
    s.directionX = directionX;
    s.directionY = directionY;
    return s;
}

void AnalyseWorkingSource(const Image<unsigned char>& source, const AnalysisOptions& options,
                          AnalysisImages& out, AbortTester& abort, ProgressUpdateSink& progress) {
    const Rect r = source.GetRect();
    out.working = std::make_shared<Image<unsigned char>>(source.format, r);
    out.luminance = std::make_shared<SingleChannelImage<unsigned short>>(r);
    out.strength = std::make_shared<SingleChannelImage<float>>(r);
    out.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    out.directionX = std::make_shared<SingleChannelImage<float>>(r);
    out.directionY = std::make_shared<SingleChannelImage<float>>(r);

    // The edges come from the colour gradient, which a structure tensor of the source then
    // replaces: reading only the source, the tensor is made beside the whole chain, and the
    // gradient goes into images of its own.
    const bool tensorAside = options.structureTensor && !options.tensorFromWorking;
    // These start as the output images, so unless the tensor runs beside the chain the gradient is
    // written straight into `out`.
    std::shared_ptr<SingleChannelImage<float>> strength = out.strength, gx = out.directionX,
                                               gy = out.directionY;
    if (tensorAside) {
        strength = std::make_shared<SingleChannelImage<float>>(r);
        gx = std::make_shared<SingleChannelImage<float>>(r);
        gy = std::make_shared<SingleChannelImage<float>>(r);
    }
    Image<unsigned char>& working = *out.working;
    const auto chain = [&](ProgressUpdateSink& sink) {
        working.CopyFrom(source);
        // Premultiplying comes before the blur so that the colour of transparent pixels does not
        // bleed into their neighbours.
        working.Premultiply();
        if (options.sigma != 0.0f)
            ThrowOnResult(GaussianBlurImage(working, options.sigma, abort, true, &sink, 0.0, 0.2));
        ExtractLuminance(working, *out.luminance, abort);
        ProgressRange gradient(&sink, 0.4, 0.6);
        ComputeColorGradient(working, *strength, *gx, *gy, true, abort, gradient);
        ProgressRange edges(&sink, 0.8, 0.9);
        EdgeDetector detector;
        // Reads the colour gradient, so it has to finish before a structure tensor overwrites the
        // same images. Where both run at once, the gradient has separate images instead.
        detector.Detect(*out.edges, *strength, *gx, *gy, options.edgeFraction, true, abort, edges);
    };
    ProgressRange tensor(&progress, 0.9, 1.0);
    const auto structureTensor = [&](const Image<unsigned char>& from, ProgressUpdateSink& sink) {
        // The tensor is smoothed with twice the working blur: sigma 1.5 gives 3. It writes into
        // `out` in both arrangements, unlike the gradient.
        ComputeStructureTensor(from, *out.strength, *out.directionX, *out.directionY,
                               2.0f * options.sigma, abort, sink);
    };
    if (tensorAside) {
        // Only the chain reports, and only from the calling thread.
        CallingThreadProgress chainProgress(&progress);
        // The jobs share only the source, which both just read. The chain writes the working
        // image, luminance, edges and its private gradient, which is dropped on return; the tensor
        // writes strength and directions.
        ParallelFor(2, [&](int i) {
            if (i == 0) {
                chain(chainProgress);
            } else {
                ProgressRange silent;
                structureTensor(source, silent);
            }
        });
        tensor.Update(1.0);
        return;
    }
    chain(progress);
    // Strength and directions then keep the colour gradient that the chain wrote into `out`.
    if (!options.structureTensor) {
        tensor.Update(1.0);
        return;
    }
    // Reached only with tensorFromWorking. The chain must be complete here, because the tensor
    // reads its premultiplied, blurred image and replaces the gradient that the edges were made
    // from.
    structureTensor(working, tensor);
}

template void UpdateMaskLayers(ParameterKey, PigmoraPipelineData<unsigned char>&,
                               StageRunInfo<unsigned char>*);
template void UpdateMaskLayers(ParameterKey, PigmoraPipelineData<unsigned short>&,
                               StageRunInfo<unsigned short>*);
template void UpdatePaper(PigmoraPipelineData<unsigned char>&, double&,
                          StageRunInfo<unsigned char>*, bool, ProgressUpdateSink&);
template void UpdatePaper(PigmoraPipelineData<unsigned short>&, double&,
                          StageRunInfo<unsigned short>*, bool, ProgressUpdateSink&);

}  // namespace pigmora
