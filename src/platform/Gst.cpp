#include "platform/Gst.h"

#include <QMetaObject>

#include <gst/gst.h>

#include <mutex>

namespace gst {

void ensureInitialised()
{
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
    ensureInitialised();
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
