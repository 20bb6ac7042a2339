/*
 * Paints a list of images one after another and tells a delegate about each step. Both loops start
 * with BeginBatch, which finds the host adapter, makes one filter shared by the whole batch and
 * lets the delegate refuse. For each image the path and parameters come from the host, BeginImage
 * announces it, a RenderContext carries pixels and rects into RenderFinalImage, and the result
 * code goes through AppendRenderFailure and then SaveImage. The error text grows across images and
 * reaches ShowErrors after the loop, also after a cancel.
 */
#include "app/Renderer.h"

#include <QCoreApplication>
#include <algorithm>
#include <new>

#include "app/RenderDelegate.h"
#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "filter/PigmoraParameters.h"
#include "image/Resampler.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("QObject", text);
}

// A medium code that no medium has, as a setting or a script may carry: the render fails,
// and the user is told why.
bool HasUnknownMedium(const ParameterMap& parameters) {
    // An absent key counts as not unknown here; AppendRenderFailure tests for absence first and
    // words it differently.
    const auto it = parameters.constFind("FiMO"_key);
    return it != parameters.cend() && !IsMediumCode(it->toInt());
}

// The first matching case wins, so a failure adds one line at most, and success or cancel adds
// none. Running out of memory is reported as such even when the medium is missing too.
void AppendRenderFailure(QString& errors, const QString& path, KVResult result,
                         const ParameterMap& parameters) {
    if (result.Code() == KVResult::OutOfMemory)
        errors += Tr("Unable to render '%1': Ran out of memory.\n").arg(path);
    else if (result.Code() != KVResult::Success && result.Code() != KVResult::Cancelled &&
             !parameters.contains("FiMO"_key))
        errors += Tr("Unable to render '%1': the setting names no medium ('FiMO' is missing).\n")
                      .arg(path);
    else if (result.Code() != KVResult::Success && result.Code() != KVResult::Cancelled &&
             HasUnknownMedium(parameters))
        errors += Tr("Unable to render '%1': the medium code '%2' is not known.\n")
                      .arg(path, PrintableKeyText(parameters.value("FiMO"_key).toInt()));
    else if (result.Code() != KVResult::Success && result.Code() != KVResult::Cancelled)
        errors += Tr("Unable to render '%1'.\n").arg(path);
}

// The intersection keeps the result inside r: for a rect at the origin, s = 0.5 gives half the
// size, while s = 2 is cut back to r itself.
Rect ScaledWithin(const Rect& r, double s) {
    return r.Scaled(s).Intersected(r);
}

// The general filter's host adapter and a fresh filter of its kind (the window's pipelines and
// caches stay untouched), once the delegate has accepted the batch's paths.
bool BeginBatch(RenderDelegate* delegate, const QList<int>& imageIds, IHostAdapter*& host,
                std::shared_ptr<Filter>& filter) {
    // Without a general filter, its current filter or a host the batch ends here, before the
    // delegate has heard of it.
    GeneralFilter* general = GeneralFilter::Instance();
    host = general ? general->hostAdapter : nullptr;
    if (!general || !general->filter || !host)
        return false;
    filter = CreateFilter(general->filter->FilterIdNumber());
    QStringList paths;
    // The paths keep the order of imageIds, so the index later given to BeginImage is also the
    // position in this list.
    for (int id : imageIds)
        paths.append(host->GetImagePath(id));
    return delegate->BeginRendering(paths);
}

}  // namespace

KVResult Renderer::RenderFiles(RenderDelegate* delegate, QList<int> imageIds) {
    IHostAdapter* host = nullptr;
    std::shared_ptr<Filter> filter;
    // A refused batch returns without ShowErrors, so a delegate that refuses must tell the user
    // itself.
    if (!BeginBatch(delegate, imageIds, host, filter))
        return KVResult::Error;
    // Stays Error if no image loads, so a batch that rendered nothing does not pass for a success.
    KVResult result = KVResult::Error;
    QString errors;

    for (int i = 0; i < imageIds.size(); ++i) {
        const int id = imageIds[i];
        const QString path = host->GetImagePath(id);
        const ParameterMap parameters = host->GetImageParameters(id);
        delegate->BeginImage(i, path, parameters);
        PixelFormat format;
        Rect imageRect(0, 0, 0, 0), documentRect(0, 0, 0, 0), filterRect(0, 0, 0, 0);
        std::shared_ptr<KVImageBuffer> image =
            delegate->LoadImage(errors, format, imageRect, documentRect, filterRect);
        // The delegate has added its own error line by now. SaveImage is skipped, and result keeps
        // the value of the last image that was rendered.
        if (!image)
            continue;
        std::shared_ptr<KVImageBuffer> output;
        KVResult imageResult = KVResult::Error;
        // The loop's own buffers may not fit; that costs this image, not the batch's report.
        try {
            std::shared_ptr<KVImageBuffer> input = image;
            const int limit = delegate->GetMaximumOutputSize();
            if (limit >= 1) {
                const Rect& r = image->rect;
                // The longer side sets the factor: a limit of 1000 gives 0.25 for 4000 x 3000,
                // hence 1000 x 750. For 500 x 400 it gives 2, which takes effect only if the
                // delegate enlarges; otherwise ScaledWithin holds the size.
                const double s = double(limit) / double(std::max(r.Width(), r.Height()));
                const bool enlarge = delegate->EnlargesToMaximumOutputSize() && s > 1.0;
                // One rule serves the buffer and the three rects, so they still describe the same
                // picture after scaling.
                const auto scale = [&](const Rect& rect) {
                    return enlarge ? rect.Scaled(s) : ScaledWithin(rect, s);
                };
                const Rect newRect = scale(r);
                imageRect = scale(imageRect);
                documentRect = scale(documentRect);
                filterRect = scale(filterRect);
                input = std::make_shared<KVImageBuffer>(newRect, image->bytesPerChannel,
                                                        image->channels);
                ResampleImageBuffer(*input, format, *image, format, r, newRect,
                                    kKernelSincAdaptive);
            }
            output = std::make_shared<KVImageBuffer>(input->rect, input->bytesPerChannel,
                                                     input->channels);
            // The host is null here: source and result travel in the input and output buffers
            // instead, at scale 1.0 because any resizing is already done.
            RenderContext context(nullptr, delegate, filter, 1.0, true, parameters, format,
                                  imageRect, filterRect, documentRect, 0, input, output, nullptr,
                                  nullptr);
            imageResult = RenderFinalImage(context);
            // A Cancel pressed as the last stage ended still reaches the wait loop's queue
            // only now: the painting it asked to stop is not saved.
            QCoreApplication::processEvents();
            // Only a success is turned into a cancel; a render that failed keeps its code and so
            // its line in the report.
            if (imageResult.IsSuccess() && delegate->IsAborted())
                imageResult = KVResult::Cancelled;
        } catch (const std::bad_alloc&) {
            // Drops a half-painted buffer, so the delegate gets no image along with a failure
            // caught here.
            output.reset();
            imageResult = KVResult::OutOfMemory;
        } catch (...) {
            output.reset();
            imageResult = KVResult::Error;
        }
        // The input buffer and the context ended with the try block, so after this the loop holds
        // no source pixels while the result is being saved.
        image.reset();
        result = imageResult;
        AppendRenderFailure(errors, path, result, parameters);
        // Reached for failed and cancelled renders as well, so the delegate must look at the
        // result code and accept a null image.
        delegate->SaveImage(output, result, errors);
        // Tested after SaveImage, so the delegate also hears of the cancelled image before the
        // loop ends.
        if (result.Code() == KVResult::Cancelled)
            break;
    }
    delegate->ShowErrors(errors);
    return result;
}

KVResult Renderer::RenderFilesToHost(RenderDelegate* delegate, QList<int> imageIds) {
    IHostAdapter* host = nullptr;
    std::shared_ptr<Filter> filter;
    if (!BeginBatch(delegate, imageIds, host, filter))
        return KVResult::Error;
    KVResult result = KVResult::Error;
    QString errors;
    for (int i = 0; i < imageIds.size(); ++i) {
        const int id = imageIds[i];
        const QString path = host->GetImagePath(id);
        const ParameterMap parameters = host->GetImageParameters(id);
        delegate->BeginImage(i, path, parameters);
        try {
            // Format and rects are asked for again for each image, after BeginImage, so a host
            // that switches images there answers for the new one.
            const PixelFormat format = host->GetPixelFormat(nullptr);
            RenderContext context(host, delegate, filter, 1.0, true, parameters, format,
                                  host->GetImageRect(), host->GetFilterRect(),
                                  host->GetDocumentRect(), 0, nullptr, nullptr, nullptr, nullptr);
            result = RenderFinalImage(context);
        } catch (const std::bad_alloc&) {
            result = KVResult::OutOfMemory;
        } catch (...) {
            result = KVResult::Error;
        }
        AppendRenderFailure(errors, path, result, parameters);
        // No image is passed, as the pixels have gone through the host; the call only reports the
        // result code.
        delegate->SaveImage(nullptr, result, errors);
        if (result.Code() == KVResult::Cancelled)
            break;
    }
    delegate->ShowErrors(errors);
    return result;
}

}  // namespace pigmora
