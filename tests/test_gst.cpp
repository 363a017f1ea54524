// The GStreamer layer the players, the speech engine and the recorder stand on: owned references
// that go with their handles, and a bus bridge that hands every message to the GUI thread in order,
// loses none while other threads post, and keeps no message (nor the element it names) alive.
#include "platform/Gst.h"
#include "support/TestSupport.h"

#include <QObject>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int refCount(gpointer object) { return int(G_OBJECT(object)->ref_count); }

GstMessage* numbered(GstElement* source, int thread, int n)
{
    return gst_message_new_application(
        GST_OBJECT(source), gst_structure_new("n", "thread", G_TYPE_INT, thread, "n", G_TYPE_INT, n, nullptr));
}

struct Received {
    std::vector<std::vector<int>> perThread;
    int total = 0;
    bool outOfOrder = false;

    explicit Received(int threads) : perThread(size_t(threads)) {}
    void take(GstMessage* m)
    {
        if (GST_MESSAGE_TYPE(m) != GST_MESSAGE_APPLICATION)
            return;
        const GstStructure* s = gst_message_get_structure(m);
        int thread = 0, n = 0;
        gst_structure_get_int(s, "thread", &thread);
        gst_structure_get_int(s, "n", &n);
        auto& seen = perThread[size_t(thread)];
        if (!seen.empty() && seen.back() + 1 != n)
            outOfOrder = true;
        seen.push_back(n);
        ++total;
    }
};

} // namespace

TEST(GstHandles, AnAdoptedElementGoesWithItsLastHandle)
{
    bool gone = false;
    {
        gst::Element element = gst::makeElement("fakesink");
        ASSERT_TRUE(element);
        EXPECT_FALSE(g_object_is_floating(element.get()));
        EXPECT_EQ(refCount(element.get()), 1);
        g_object_weak_ref(G_OBJECT(element.get()), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
                          &gone);
        gst::Element copy = element;
        EXPECT_EQ(refCount(element.get()), 2);
        gst::Element moved = std::move(copy);
        EXPECT_EQ(refCount(element.get()), 2);
        // A full reference, as gst_element_get_bus gives, is taken over without another one.
        gst::Bus bus = gst::Bus::adopt(gst_element_get_bus(element.get()));
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
    // An element a factory of the services does not give is made from the fallback.
    EXPECT_TRUE(gst::makeFromFactory({}, "fakesink"));
    EXPECT_TRUE(gst::makeFromFactory([] { return (GstElement*)nullptr; }, "fakesink"));
}

// Four threads post as fast as they can while the GUI thread drains: every message arrives once,
// each thread's in the order it posted them. Then nothing holds the messages' source any more.
TEST(GstBusBridge, EveryMessageArrivesOnceAndInOrderWhileOtherThreadsPost)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    gst::Element pipeline = gst::Element::adopt(gst_pipeline_new("bridged"));
    gst::Element source = gst::makeElement("fakesrc");
    const int sourceRefs = refCount(source.get());
    QObject receiver;
    Received got(kThreads);
    {
        gst::BusBridge bridge(&receiver, [&](GstMessage* m) { got.take(m); });
        bridge.watch(pipeline.get());
        gst::Bus bus = gst::Bus::adopt(gst_element_get_bus(pipeline.get()));
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int n = 0; n < kPerThread; ++n)
                    gst_bus_post(bus.get(), numbered(source.get(), t, n));
            });
        }
        // The GUI thread delivers while the others post.
        EXPECT_TRUE(waitUntil([&] { return got.total == kThreads * kPerThread; }, 20000)) << got.total;
        for (auto& p : posters)
            p.join();
        processEventsFor(20);
        EXPECT_EQ(got.total, kThreads * kPerThread);
        EXPECT_FALSE(got.outOfOrder);
        // Nothing waits on the bus itself: the bridge took every message off it.
        EXPECT_EQ(gst_bus_have_pending(bus.get()), FALSE);
    }
    EXPECT_EQ(refCount(source.get()), sourceRefs);
}

// Messages posted after the watch ended, and messages still queued when it ends, are released and
// never delivered; a newly watched pipeline is heard from its first message.
TEST(GstBusBridge, AnEndedWatchDeliversNothingAndKeepsNothing)
{
    gst::Element first = gst::Element::adopt(gst_pipeline_new("first"));
    gst::Element second = gst::Element::adopt(gst_pipeline_new("second"));
    gst::Element source = gst::makeElement("fakesrc");
    const int sourceRefs = refCount(source.get());
    QObject receiver;
    Received got(2);
    auto post = [&](GstElement* pipeline, int tag, int n) {
        gst::Bus bus = gst::Bus::adopt(gst_element_get_bus(pipeline));
        gst_bus_post(bus.get(), numbered(source.get(), tag, n));
    };

    auto bridge = std::make_unique<gst::BusBridge>(&receiver, [&](GstMessage* m) { got.take(m); });
    bridge->watch(first.get());
    post(first.get(), 0, 0);
    // Still queued to the GUI thread when the watch moves on: dropped.
    bridge->watch(second.get());
    post(first.get(), 0, 1);   // after the watch moved on
    post(second.get(), 1, 0);
    processEventsFor(50);
    EXPECT_TRUE(got.perThread[0].empty());
    ASSERT_EQ(got.perThread[1], std::vector<int>{0});

    bridge->unwatch();
    post(second.get(), 1, 1);
    processEventsFor(50);
    EXPECT_EQ(got.perThread[1].size(), 1u);

    // Watching the same pipeline again hears it again, but not what was queued before.
    bridge->watch(second.get());
    post(second.get(), 1, 9);
    bridge->unwatch();
    bridge->watch(second.get());
    post(second.get(), 1, 2);
    EXPECT_TRUE(waitUntil([&] { return got.perThread[1].size() == 2; }, 2000));
    // Still queued when the bridge goes, and posted after it went: released, never delivered.
    post(second.get(), 1, 3);
    bridge.reset();
    post(second.get(), 1, 4);
    processEventsFor(50);
    EXPECT_EQ(got.perThread[1], (std::vector<int>{0, 2}));
    EXPECT_EQ(refCount(source.get()), sourceRefs);
}
