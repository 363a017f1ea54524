#pragma once
// The one way the console holds GStreamer objects and hears from its pipelines.
//
// - ObjectRef owns one reference to a GstObject (elements, buses, pads): made elements are
//   adopted with ref-sink, and the reference goes when the handle goes, on every path.
// - MessageRef owns one reference to a GstMessage.
// - BusBridge hands every message of a pipeline to the GUI thread, in the order it was posted,
//   each carrying its own reference: none is lost between the streaming thread and the GUI thread,
//   and none is left behind when the pipeline or its receiver goes.
#include "platform/Handle.h"
#include "platform/Services.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

typedef struct _GstObject GstObject;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstCaps GstCaps;

namespace gst {

// Starts setting GStreamer up on a thread of its own: its initialisation (reading the plugin
// registry) and the loading of the plugins the console's players are made of, so that this runs
// beside the building of the window instead of before it. Call once, early, from the program's
// entry; a process that never calls it is set up by ensureInitialised() on first use.
void startInitialising();
// Initialises GStreamer once per process; when startInitialising() has begun, waits for the
// whole of that set-up, plugins included.
void ensureInitialised();

// Reference counting of GstObjects, as functions of their own so that this header needs no
// GStreamer header.
void unrefObject(void* object);
void refObject(void* object);
// Turns the reference a factory gave into a full one that the caller owns: a floating reference
// is sunk, a full one (as gst_element_get_bus gives) is kept as it is.
void sinkFloating(void* object);

void refCaps(void* caps);
void unrefCaps(void* caps);
void refGObject(void* object);
void unrefGObject(void* object);
void sinkGObject(void* object);
// Caps are never floating: what a caps maker or query gives is taken over as it is.
inline void keepAsGiven(void*) {}

// A counted reference to a T, taken with Ref, given back with Unref, and made the owner's own on
// adopt() with Claim.
template <typename T, void (*Ref)(void*), void (*Unref)(void*), void (*Claim)(void*)>
struct RefTraits {
    using Value = T*;
    static T* invalid() { return nullptr; }
    static void ref(T* object) { Ref(object); }
    static void drop(T* object) { Unref(object); }
    static void claim(T* object) { Claim(object); }
};

// One reference to a GstObject: adopt() takes over a made object (sinking a floating reference),
// share() takes a reference of its own.
template <typename T>
using ObjectRef = Handle<RefTraits<T, refObject, unrefObject, sinkFloating>>;
// One reference to caps.
using Caps = Handle<RefTraits<GstCaps, refCaps, unrefCaps, keepAsGiven>>;
// One reference to a plain GObject (one that is no GstObject, such as a discoverer or its
// findings).
template <typename T>
using GObjectRef = Handle<RefTraits<T, refGObject, unrefGObject, sinkGObject>>;

using Element = ObjectRef<GstElement>;
using Bus = ObjectRef<GstBus>;
using Pad = ObjectRef<GstPad>;

// Makes an element of that factory; empty when GStreamer has no such element.
Element makeElement(const char* factory, const char* name = nullptr);
// The sink (or source) a factory of the services gives, else the named automatic element.
Element makeFromFactory(const ElementFactory& factory, const char* fallback);

// The audio end of a pipeline: a bin that converts what it is given, sets its level with a volume
// element of its own, and plays into the sink the factory makes (else the automatic sink). The
// level is the pipeline's own, so it holds whatever the sink does with the volume of its streams
// (a sound server gives every new stream its own volume).
struct Output {
    Element bin;     // empty when an element is missing
    Element volume;  // the volume element inside the bin
};
Output makeOutput(const ElementFactory& sinkFactory);

// A player's volume 0..100 as the volume element's linear factor: the scale is cubic, as sound
// servers and media players show it, so 50 is an eighth of full scale (-18 dB).
double linearVolume(int percent);

// Whether a message of a pipeline says that its output will never sound: the sink failed to open,
// or the automatic sink found no device and stood in a silent one.
bool isOutputFailure(GstMessage* message);

// One reference to a message.
class MessageRef {
public:
    MessageRef() = default;
    // Takes over a reference the caller holds.
    explicit MessageRef(GstMessage* owned) : m_(owned) {}
    ~MessageRef();
    MessageRef(const MessageRef& other);
    MessageRef& operator=(const MessageRef& other);
    MessageRef(MessageRef&& other) noexcept : m_(std::exchange(other.m_, nullptr)) {}
    MessageRef& operator=(MessageRef&& other) noexcept;
    GstMessage* get() const { return m_; }
    explicit operator bool() const { return m_ != nullptr; }

private:
    GstMessage* m_ = nullptr;
};

// Delivers the messages of one pipeline at a time to a handler on the receiver's thread (the GUI
// thread). Each message is taken from the bus with its own reference as it is posted, from
// whatever thread posts it, and queued to the receiver; the bus keeps nothing. Delivery is in
// posting order, and every message posted while a pipeline is watched reaches the handler exactly
// once, unless the watch has ended by the time it would be delivered (another pipeline watched,
// unwatch, or the bridge gone): such a message is dropped with its reference, never delivered.
class BusBridge {
public:
    using Handler = std::function<void(GstMessage*)>;

    // receiver: the object on whose thread the handler runs; the bridge must go before it.
    BusBridge(QObject* receiver, Handler handler);
    ~BusBridge();
    BusBridge(const BusBridge&) = delete;
    BusBridge& operator=(const BusBridge&) = delete;

    // Watches that pipeline's bus from now on, instead of any earlier one.
    void watch(GstElement* pipeline);
    // Ends the current watch: nothing more of that pipeline is delivered.
    void unwatch();

private:
    struct Watch;
    void detach();

    QObject* receiver_;
    Handler handler_;
    Bus bus_;
    std::shared_ptr<Watch> watch_;
};

} // namespace gst
