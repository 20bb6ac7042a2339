// The render delegate of the server mode: the render job reads from and writes to the plug-in
// host itself, so this delegate saves nothing and shows no window; it counts the finished
// images as batch progress for its receiver (the plug-in link, which ignores it) and writes
// why a render failed to the error stream it is given, since the plug-in only learns that it
// did.
#pragma once

#include <cstdio>

#include "app/RenderAndSaveToDiskDelegate.h"

namespace pigmora {

class RemoteRenderDelegate : public RenderAndSaveToDiskDelegate {
public:
    using RenderAndSaveToDiskDelegate::RenderAndSaveToDiskDelegate;

    bool BeginRendering(const QStringList& paths) override;
    void BeginImage(int, const QString&, const ParameterMap&) override {}
    void SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result, QString& errors) override;
    void ShowErrors(const QString& errors) override;

    void SetErrorStream(std::FILE* err) { err_ = err; }

private:
    std::FILE* err_ = nullptr;
};

}  // namespace pigmora
