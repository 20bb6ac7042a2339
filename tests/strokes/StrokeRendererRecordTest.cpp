/*
 * Checks the order in which a renderer record lets go of its contents, using a payload that writes
 * its name to a log when destroyed.
 */
#include "strokes/StrokeRendererRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pigmora {
namespace {

struct Logged {
    std::vector<std::string>* log = nullptr;
    std::string name;
    Logged(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    Logged(const Logged&) = default;
    ~Logged() {
        if (log != nullptr)
            log->push_back(name);
    }
};

using Record = StrokeRendererRecord<Logged, Logged>;

TEST(StrokeRendererRecordTest, ReleasesTheValuesBeforeTheSharedReference) {
    std::vector<std::string> log;
    {
        std::shared_ptr<Record> record(new Record, &DeleteStrokeRenderer<Record>);
        record->shared = std::make_shared<Logged>(&log, "shared");
        record->values.emplace_back();
        record->values.back().reserve(1);
        // Built in place, because a temporary would log its own name when it died and spoil the
        // empty log expected below.
        record->values.back().emplace_back(&log, "value");
        record->strokes.resize(3);
        record->paths.resize(2);
        record->pathLists.assign(2, std::vector<StrokePath>(4));
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"value", "shared"}));
    // The deleter must accept a null pointer as well.
    DeleteStrokeRenderer<Record>(nullptr);
}

}  // namespace
}  // namespace pigmora
