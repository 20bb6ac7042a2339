/*
 * Checks how starts of the program find one another through a shared memory segment named by a
 * key. The first link on a key becomes the running instance, later links add their files to the
 * list in the segment, and the running one empties that list by polling. Each test makes several
 * links on one key inside a single process, so the order of the HandOverOrBecomeRunning calls
 * decides which link plays which part. The byte layout of the list is pinned as well.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstring>

#include "app/SingleInstanceLink.h"

namespace pigmora {
namespace {

namespace bip = boost::interprocess;

// A key of its own per test, so that parallel runs and a real instance never meet.
QString UniqueKey(const char* name) {
    return QStringLiteral("PigmoraTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
}

TEST(SingleInstanceLink, SerialisesAsTheDocumentedStringList) {
    EXPECT_EQ(SingleInstanceLink::Serialize({}), QByteArray(4, '\0'));
    const QByteArray one = SingleInstanceLink::Serialize({"a"});
    // Big-endian count 1, length 2 in bytes, then one UTF-16 unit 00 61: 4 + 4 + 2 = 10 bytes. The
    // size is passed because the literal holds NUL bytes.
    EXPECT_EQ(one, QByteArray("\0\0\0\x01\0\0\0\x02\0a", 10));
    // One running instance for each user's session: the key tells the sessions apart.
    const QString key = SingleInstanceLink::KeyFor("Pigmora 3", "/run/user/1000");
    EXPECT_TRUE(key.startsWith(QStringLiteral("Pigmora 3rt-4x534-%1-").arg(::geteuid())))
        << key.toStdString();
    // The same session must give the same key again, or a later start would not find the running
    // instance.
    EXPECT_EQ(key, SingleInstanceLink::KeyFor("Pigmora 3", "/run/user/1000"));
    EXPECT_NE(key, SingleInstanceLink::KeyFor("Pigmora 3", "/tmp/other-session"));
    // Stale bytes behind the list are never read, and a damaged count stops at the end.
    QByteArray stale = SingleInstanceLink::Serialize({"x", "y"}) + QByteArray(32, '\x7f');
    // The count of 2 ends the reading after 4 + 2 * (4 + 2) = 16 bytes, before the 32 bytes of
    // filler.
    EXPECT_EQ(SingleInstanceLink::Deserialize(stale), (QStringList{"x", "y"}));
    // The count claims 4294967295 strings while the bytes hold just one, "z".
    QByteArray damaged("\xff\xff\xff\xff\0\0\0\x02\0z", 10);
    EXPECT_EQ(SingleInstanceLink::Deserialize(damaged), QStringList{"z"});
}

TEST(SingleInstanceLink, LaterStartsHandTheirFilesToTheRunningInstanceInOrder) {
    const QString key = UniqueKey("handover");
    SingleInstanceLink running(key);
    ASSERT_EQ(running.HandOverOrBecomeRunning({"ignored.jpg"}).outcome,
              SingleInstanceLink::Outcome::Running);
    QStringList taken;
    EXPECT_TRUE(running.TakeHandedOverFiles(taken));
    EXPECT_TRUE(taken.isEmpty()) << "the running instance's own files are not in the list";

    // Each later link is destroyed before the next is made, so its files must outlive it in the
    // segment. The empty list is a start without files: it is handed over too and adds nothing.
    for (const QStringList& files :
         {QStringList{"1.jpg", "2.jpg"}, QStringList{}, QStringList{"3.tif"}}) {
        SingleInstanceLink later(key);
        const auto result = later.HandOverOrBecomeRunning(files);
        EXPECT_EQ(result.outcome, SingleInstanceLink::Outcome::HandedOver);
        EXPECT_TRUE(result.notHandedOver.isEmpty());
        EXPECT_FALSE(later.IsRunningInstance());
    }
    EXPECT_TRUE(running.TakeHandedOverFiles(taken));
    EXPECT_EQ(taken, (QStringList{"1.jpg", "2.jpg", "3.tif"}));
    // The list still holds three names from the poll before, so the call has to replace its
    // contents, not append to them.
    EXPECT_TRUE(running.TakeHandedOverFiles(taken));
    EXPECT_TRUE(taken.isEmpty()) << "every poll leaves an empty list";
}

TEST(SingleInstanceLink, WhatDoesNotFitIsGivenBackInsteadOfDropped) {
    const QString key = UniqueKey("full");
    SingleInstanceLink running(key);
    ASSERT_EQ(running.HandOverOrBecomeRunning({}).outcome, SingleInstanceLink::Outcome::Running);
    // Two paths of 300000 characters fill 1.2 MB: the second cannot go in.
    const QStringList files{QString(300000, 'a'), QString(300000, 'b'), "small.jpg"};
    SingleInstanceLink later(key);
    const auto result = later.HandOverOrBecomeRunning(files);
    // The outcome is HandedOver even when a file came back, so a caller has to look at
    // notHandedOver as well.
    ASSERT_EQ(result.outcome, SingleInstanceLink::Outcome::HandedOver);
    // A file that does not fit is skipped and does not end the handover: "small.jpg" behind it
    // needs only 4 + 18 = 22 bytes and still goes in.
    EXPECT_EQ(result.notHandedOver, QStringList{files[1]});
    QStringList taken;
    ASSERT_TRUE(running.TakeHandedOverFiles(taken));
    EXPECT_EQ(taken, (QStringList{files[0], "small.jpg"}));
}

TEST(SingleInstanceLink, ASegmentLeftByAnEndedOwnerIsTakenOverNotFedForever) {
    const QString key = UniqueKey("orphan");
    const std::string name = key.toStdString();
    // create_only throws when the name exists, so a leftover of that name goes first.
    bip::shared_memory_object::remove(name.c_str());
    {
        // What a crashed instance leaves: the segment, with files in it, and no owner.
        bip::shared_memory_object memory(bip::create_only, name.c_str(), bip::read_write);
        // A new segment has size zero and must get its size before it can be mapped.
        memory.truncate(SingleInstanceLink::kSegmentSize);
        bip::mapped_region region(memory, bip::read_write);
        const QByteArray stale = SingleInstanceLink::Serialize({"stale.jpg"});
        std::memcpy(region.get_address(), stale.constData(), std::size_t(stale.size()));
    }
    SingleInstanceLink next(key);
    // Finding a segment is not enough to hand files over: without a living owner the newcomer
    // becomes the running instance and drops the stale list.
    EXPECT_EQ(next.HandOverOrBecomeRunning({"mine.jpg"}).outcome,
              SingleInstanceLink::Outcome::Running);
    QStringList taken;
    ASSERT_TRUE(next.TakeHandedOverFiles(taken));
    EXPECT_TRUE(taken.isEmpty());
}

TEST(SingleInstanceLink, ReleasingGivesBackLateFilesAndLetsTheNextStartRun) {
    const QString key = UniqueKey("release");
    auto running = std::make_unique<SingleInstanceLink>(key);
    ASSERT_EQ(running->HandOverOrBecomeRunning({}).outcome, SingleInstanceLink::Outcome::Running);
    SingleInstanceLink late(key);
    ASSERT_EQ(late.HandOverOrBecomeRunning({"late.jpg"}).outcome,
              SingleInstanceLink::Outcome::HandedOver);
    // Files that arrived since the last poll come back to the caller, who would otherwise lose
    // them with the segment.
    EXPECT_EQ(running->Release(), QStringList{"late.jpg"});
    EXPECT_FALSE(running->IsRunningInstance());

    SingleInstanceLink after(key);
    // The released link still exists here, so it is Release() that frees the role, not the
    // destructor.
    EXPECT_EQ(after.HandOverOrBecomeRunning({"after.jpg"}).outcome,
              SingleInstanceLink::Outcome::Running);
    // Destroying a link that has already released must leave the segment of its successor alone;
    // the handover below shows that it is still there.
    running.reset();
    // The destructor of the running instance removes its segment.
    {
        SingleInstanceLink gone(key);
        ASSERT_EQ(gone.HandOverOrBecomeRunning({"x.jpg"}).outcome,
                  SingleInstanceLink::Outcome::HandedOver);
    }
    after.Release();
    // open_only never creates a segment, so the exception shows that the name itself is gone.
    EXPECT_THROW(
        bip::shared_memory_object(bip::open_only, key.toStdString().c_str(), bip::read_only),
        bip::interprocess_exception);
}

}  // namespace
}  // namespace pigmora
