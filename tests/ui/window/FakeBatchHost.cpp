/*
 * Keeps a batch as a list of IDs with one of them current, and serves the base class's single
 * picture for whichever ID is asked. IDs come from a counter that only goes up, so a removed ID is
 * not given out again. A failing switch or load ends in RemoveImages, the one place that shortens
 * the list, and from there in FilesRemoved.
 */
#include "tests/ui/window/FakeBatchHost.h"

namespace pigmora::test {

FakeBatchHost::FakeBatchHost(int images, const FakeImageOptions& options)
    : FakeHostAdapter(options) {
    for (int i = 0; i < images; ++i)
        ids_.append(nextId_++);
    if (!ids_.isEmpty())
        current_ = ids_.first();
}

QList<int> FakeBatchHost::AddImages(int count) {
    QList<int> added;
    for (int i = 0; i < count; ++i) {
        ids_.append(nextId_);
        added.append(nextId_++);
    }
    emit FilesAdded(added);
    return added;
}

bool FakeBatchHost::SetCurrentImage(int imageId, bool) {
    if (!ids_.contains(imageId))
        return false;
    if (failing.contains(imageId)) {
        RemoveImages({imageId});
        return false;
    }
    current_ = imageId;
    ++switches;
    if (duringSwitch) {
        // Taken out and cleared before it runs, so a switch made from inside the callback does not
        // start it again.
        auto once = std::move(duringSwitch);
        duringSwitch = nullptr;
        once();
    }
    return true;
}

void FakeBatchHost::SetImageParameters(int imageId, const ParameterMap& parameters) {
    if (ids_.contains(imageId))
        parameters_.insert(imageId, parameters);
}

QString FakeBatchHost::GetImagePath(int imageId) {
    return ids_.contains(imageId) ? QStringLiteral("/photos/image%1.tif").arg(imageId) : QString();
}

std::shared_ptr<KVImageBuffer> FakeBatchHost::LoadImage(int imageId, PixelFormat& format) {
    ++loads;
    ++loadsOf[imageId];
    if (!ids_.contains(imageId) || failing.contains(imageId)) {
        RemoveImages({imageId});
        return nullptr;
    }
    return FakeHostAdapter::LoadImage(1, format);
}

void FakeBatchHost::RemoveImages(const QList<int>& imageIds) {
    QList<int> removed;
    for (int id : imageIds) {
        if (ids_.removeAll(id) > 0) {
            removed.append(id);
            parameters_.remove(id);
        }
    }
    // The state is settled before the signal goes out, so its receivers already see no current
    // image. IDs that were not in the list are left out of the signal.
    if (removed.contains(current_))
        current_ = -1;
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

}  // namespace pigmora::test
