#include "platform/Gst.h"

#include <QMetaObject>

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <future>

#include <mutex>

namespace gst {

namespace {

// The set-up begun by startInitialising(). Held until the process ends: the future's destruction
// at exit waits for the thread, so a run that ends early never exits under it.
std::shared_future<void>& initialising()
{
    static std::shared_future<void> running;
    return running;
}

} // namespace

void startInitialising()
{
    std::shared_future<void>& running = initialising();
    if (running.valid() || gst_is_initialized())
        return;
    running = std::async(std::launch::async, [] {
        gst_init(nullptr, nullptr);
        // Every player is playbin playing into an output of these elements (with the automatic
        // sink); their plugins are loaded now so that the form's players find them loaded.
        for (const char* plugin : {"coreelements", "playback", "audioconvert", "volume", "audioresample", "autodetect"}) {
            if (GstPlugin* loaded = gst_plugin_load_by_name(plugin))
                gst_object_unref(loaded);
        }
    });
}

void ensureInitialised()
{
    // What is made next needs those plugins as likely as not, and would wait for the loading of
    // any one of them under way anyway: wait for the whole set-up.
    if (const std::shared_future<void>& running = initialising(); running.valid())
        running.wait();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

void unrefObject(void* object) { gst_object_unref(object); }
void refObject(void* object) { gst_object_ref(object); }

void sinkFloating(void* object)
{
    if (g_object_is_floating(object))
        gst_object_ref_sink(object);
}

void refCaps(void* caps) { gst_caps_ref(static_cast<GstCaps*>(caps)); }
void unrefCaps(void* caps) { gst_caps_unref(static_cast<GstCaps*>(caps)); }
void refGObject(void* object) { g_object_ref(object); }
void unrefGObject(void* object) { g_object_unref(object); }
void sinkGObject(void* object)
{
    if (g_object_is_floating(object))
        g_object_ref_sink(object);
}

Element makeElement(const char* factory, const char* name)
{
    ensureInitialised();
    return Element::adopt(gst_element_factory_make(factory, name));
}

Element makeFromFactory(const ElementFactory& factory, const char* fallback)
{
    ensureInitialised();
    if (factory) {
        if (Element made = Element::adopt(factory()))
            return made;
    }
    return makeElement(fallback);
}

Output makeOutput(const ElementFactory& sinkFactory)
{
    ensureInitialised();
    Output out;
    Element bin = Element::adopt(gst_bin_new(nullptr));
    Element convert = makeElement("audioconvert");
    Element volume = makeElement("volume");
    Element convertAfter = makeElement("audioconvert");
    Element resample = makeElement("audioresample");
    Element sink = makeFromFactory(sinkFactory, "autoaudiosink");
    if (!bin || !convert || !volume || !convertAfter || !resample || !sink)
        return out;
    // The bin holds a reference of its own to each element; ours go with the handles.
    gst_bin_add_many(GST_BIN(bin.get()), convert.get(), volume.get(), convertAfter.get(), resample.get(),
                     sink.get(), nullptr);
    if (!gst_element_link_many(convert.get(), volume.get(), convertAfter.get(), resample.get(), sink.get(), nullptr))
        return out;
    const Pad target = Pad::adopt(gst_element_get_static_pad(convert.get(), "sink"));
    if (!target)
        return out;
    // The bin takes a reference of its own to the ghost pad; ours goes with the handle, so a pad
    // the bin refuses goes too.
    const Pad ghost = Pad::adopt(gst_ghost_pad_new("sink", target.get()));
    if (!ghost || !gst_element_add_pad(bin.get(), ghost.get()))
        return out;
    out.bin = std::move(bin);
    out.volume = std::move(volume);
    return out;
}

double linearVolume(int percent)
{
    return gst_stream_volume_convert_volume(GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR,
                                            std::clamp(percent, 0, 100) / 100.0);
}

bool isOutputFailure(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        // An error of a sink (or of the automatic sink around it): the output did not open or broke off.
        GstObject* source = GST_MESSAGE_SRC(message);
        return source && GST_IS_ELEMENT(source) && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK);
    }
    case GST_MESSAGE_STATE_CHANGED: {
        // The automatic sink stands in this silent element when no device would open; its first
        // change that reaches the bus is the one to PAUSED.
        GstObject* source = GST_MESSAGE_SRC(message);
        GstState from, to;
        gst_message_parse_state_changed(message, &from, &to, nullptr);
        if (from != GST_STATE_READY || to != GST_STATE_PAUSED || !source || !GST_IS_ELEMENT(source))
            return false;
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(source));
        if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "fakesink") != 0)
            return false;
        ObjectRef<GstObject> parent = ObjectRef<GstObject>::adopt(gst_object_get_parent(source));
        return parent && std::strcmp(G_OBJECT_TYPE_NAME(parent.get()), "GstAutoAudioSink") == 0;
    }
    default:
        return false;
    }
}

MessageRef::~MessageRef()
{
    if (m_)
        gst_message_unref(m_);
}

MessageRef::MessageRef(const MessageRef& other) : m_(other.m_)
{
    if (m_)
        gst_message_ref(m_);
}

MessageRef& MessageRef::operator=(const MessageRef& other)
{
    MessageRef copy(other);
    std::swap(m_, copy.m_);
    return *this;
}

MessageRef& MessageRef::operator=(MessageRef&& other) noexcept
{
    MessageRef moved(std::move(other));
    std::swap(m_, moved.m_);
    return *this;
}

// What the bus's sync handler shares with the GUI thread, one for each bus the bridge has watched.
// The handler stays installed on its bus for the bus's whole life (a sync handler cannot be swapped
// without a moment in which posted messages would pile up on the bus), and drops what arrives once
// its watch has ended.
struct BusBridge::Watch {
    std::mutex mutex;
    QObject* receiver = nullptr;       // null once the bridge has let go of this bus
    const Handler* handler = nullptr;  // valid while receiver is set
    bool watching = false;
    quint64 generation = 0;            // moves on with every watch and unwatch of this bus

    // Runs on the thread that posts the message. The message's reference passes to us with
    // GST_BUS_DROP, so it is either queued to the receiver or released here.
    static GstBusSyncReply onPosted(GstBus*, GstMessage* message, gpointer data)
    {
        const std::shared_ptr<Watch> w = *static_cast<std::shared_ptr<Watch>*>(data);
        MessageRef owned(message);
        std::lock_guard<std::mutex> lock(w->mutex);
        if (w->receiver && w->watching) {
            const quint64 generation = w->generation;
            // Posting to a living receiver is safe from any thread; the receiver cannot go while
            // the lock is held, since the bridge lets go of it under the same lock first.
            QMetaObject::invokeMethod(
                w->receiver, [w, owned = std::move(owned), generation] { w->deliver(owned, generation); },
                Qt::QueuedConnection);
        }
        return GST_BUS_DROP;
    }

    // On the receiver's thread, in posting order.
    void deliver(const MessageRef& message, quint64 postedIn)
    {
        const Handler* h = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!receiver || !watching || generation != postedIn)
                return;
            h = handler;
        }
        (*h)(message.get());
    }
};

BusBridge::BusBridge(QObject* receiver, Handler handler) : receiver_(receiver), handler_(std::move(handler))
{
    // Nothing of GStreamer's is touched before a pipeline is watched, and a pipeline exists only
    // once GStreamer is set up: a bridge is made without waiting for the set-up.
}

BusBridge::~BusBridge()
{
    detach();
}

void BusBridge::detach()
{
    if (!watch_)
        return;
    std::lock_guard<std::mutex> lock(watch_->mutex);
    watch_->receiver = nullptr;
    watch_->handler = nullptr;
    watch_->watching = false;
    ++watch_->generation;
}

void BusBridge::watch(GstElement* pipeline)
{
    Bus bus = Bus::adopt(gst_element_get_bus(pipeline));
    if (!bus)
        return;
    if (bus.get() != bus_.get()) {
        detach();
        bus_ = bus;
        watch_ = std::make_shared<Watch>();
        watch_->receiver = receiver_;
        watch_->handler = &handler_;
        gst_bus_set_sync_handler(bus_.get(), &Watch::onPosted, new std::shared_ptr<Watch>(watch_),
                                 [](gpointer data) { delete static_cast<std::shared_ptr<Watch>*>(data); });
    }
    std::lock_guard<std::mutex> lock(watch_->mutex);
    ++watch_->generation;
    watch_->watching = true;
}

void BusBridge::unwatch()
{
    if (!watch_)
        return;
    std::lock_guard<std::mutex> lock(watch_->mutex);
    ++watch_->generation;
    watch_->watching = false;
}

} // namespace gst
