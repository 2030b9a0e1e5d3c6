// The LV2 binary's entry points, around the framework's own (compiled under other names), so
// that a UI only ever drives a plug-in instance of this very binary.
//
// A host that finds two bundles with the plug-in's URI (an installed package and a copy in
// ~/.lv2) takes the plug-in from one and may take its UI from the other: the UI binary is
// loaded beside the plug-in's and handed the instance through instance-access. Its framework
// would then work on the other binary's objects and start threads of its own, which run on
// after the host unloads the UI binary. So a UI asked to show an instance that is not ours
// passes the whole UI to the binary that made the instance, found through the instance's
// extension data; an instance that cannot name its binary gets no UI from here.
//
// The framework's wrapper also runs a message thread of its own (timers, async updates) while no
// UI is open, and builds and deletes the processor on the host's thread beside it. An instance
// is therefore built and deleted with that thread held, the host's thread standing in as the
// message thread, as the framework's UI does when it opens and closes.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

extern "C" const LV2_Descriptor* vorlFrameworkLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* vorlFrameworkLv2UiDescriptor (uint32_t index);

namespace
{
// What an instance tells of the binary that made it, as extension data.
constexpr const char* ownerUri = JucePlugin_LV2URI "#owner";

struct Owner
{
    uint32_t version;
    const LV2UI_Descriptor* (*uiDescriptor) (uint32_t index);
};

const LV2UI_Descriptor* uiDescriptor();
const Owner thisBinary { 1, [] (uint32_t index) { return index == 0 ? uiDescriptor() : nullptr; } };

// Handles made here and not yet cleaned up. Instantiation and clean-up are never on the audio
// thread.
class Handles
{
public:
    void add (void* handle)
    {
        const std::scoped_lock lock (mutex);
        handles.push_back (handle);
    }
    void remove (void* handle)
    {
        const std::scoped_lock lock (mutex);
        handles.erase (std::remove (handles.begin(), handles.end(), handle), handles.end());
    }
    bool contains (const void* handle) const
    {
        const std::scoped_lock lock (mutex);
        return std::find (handles.begin(), handles.end(), handle) != handles.end();
    }

private:
    mutable std::mutex mutex;
    std::vector<void*> handles;
};

Handles& instances()
{
    static Handles handles;
    return handles;
}

// The framework running, with its message thread held and the calling thread as the message
// thread, for as long as this lives.
struct MessageThreadHeld
{
    const juce::ScopedJuceInitialiser_GUI framework;
#if JUCE_LINUX || JUCE_BSD
    const juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostDriven;
#endif
};

template <typename Data>
Data featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data> ((*f)->data);
    return nullptr;
}

const LV2_Descriptor* dspDescriptor()
{
    static const LV2_Descriptor descriptor = []
    {
        static const LV2_Descriptor& framework = *vorlFrameworkLv2Descriptor (0);
        auto d = framework;
        d.instantiate = [] (const LV2_Descriptor* self, double rate, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle
        {
            const MessageThreadHeld held;
            auto* handle = framework.instantiate (self, rate, bundle, features);
            if (handle != nullptr)
                instances().add (handle);
            return handle;
        };
        d.cleanup = [] (LV2_Handle handle)
        {
            instances().remove (handle);
            const MessageThreadHeld held;
            framework.cleanup (handle);
        };
        d.extension_data = [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, ownerUri) == 0)
                return &thisBinary;
            return framework.extension_data (uri);
        };
        return d;
    }();
    return &descriptor;
}

// A UI of another binary's instance, made by that binary.
struct ForeignUi
{
    const LV2UI_Descriptor* descriptor;
    LV2UI_Handle handle;
};

Handles& foreignUis()
{
    static Handles handles;
    return handles;
}

// The UI of another binary's instance, or null when the instance does not name its binary.
ForeignUi* foreignUi (const char* pluginUri, const char* bundle, LV2UI_Write_Function write, LV2UI_Controller controller,
                      LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto* access = featureData<const LV2_Extension_Data_Feature*> (features, LV2_DATA_ACCESS_URI);
    const auto* owner = access != nullptr && access->data_access != nullptr
                            ? static_cast<const Owner*> (access->data_access (ownerUri))
                            : nullptr;
    if (owner == nullptr || owner == &thisBinary || owner->version < 1)
        return nullptr;
    const auto* descriptor = owner->uiDescriptor (0);
    if (descriptor == nullptr)
        return nullptr;
    auto* handle = descriptor->instantiate (descriptor, pluginUri, bundle, write, controller, widget, features);
    if (handle == nullptr)
        return nullptr;
    auto* ui = new ForeignUi { descriptor, handle };
    foreignUis().add (ui);
    return ui;
}

const LV2UI_Descriptor& frameworkUi()
{
    static const LV2UI_Descriptor& descriptor = *vorlFrameworkLv2UiDescriptor (0);
    return descriptor;
}

// One of the interfaces the framework's UI offers, from the binary that made the UI, with the
// handle that binary gave it.
template <typename Interface>
std::pair<const Interface*, LV2UI_Handle> route (LV2UI_Handle ui, const char* uri)
{
    if (! foreignUis().contains (ui))
        return { static_cast<const Interface*> (frameworkUi().extension_data (uri)), ui };
    const auto& foreign = *static_cast<const ForeignUi*> (ui);
    if (foreign.descriptor->extension_data == nullptr)
        return { nullptr, nullptr };
    return { static_cast<const Interface*> (foreign.descriptor->extension_data (uri)), foreign.handle };
}

const LV2UI_Descriptor* uiDescriptor()
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) -> int
    {
        const auto [to, handle] = route<LV2UI_Idle_Interface> (ui, LV2_UI__idleInterface);
        return to != nullptr ? to->idle (handle) : 1;
    } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) -> int
    {
        const auto [to, handle] = route<LV2UI_Resize> (ui, LV2_UI__resize);
        return to != nullptr ? to->ui_resize (handle, width, height) : 1;
    } };
    static const LV2_Options_Interface options {
        [] (LV2_Handle ui, LV2_Options_Option* asked) -> uint32_t
        {
            const auto [to, handle] = route<LV2_Options_Interface> (ui, LV2_OPTIONS__interface);
            return to != nullptr ? to->get (handle, asked) : uint32_t { LV2_OPTIONS_ERR_UNKNOWN };
        },
        [] (LV2_Handle ui, const LV2_Options_Option* given) -> uint32_t
        {
            const auto [to, handle] = route<LV2_Options_Interface> (ui, LV2_OPTIONS__interface);
            return to != nullptr ? to->set (handle, given) : uint32_t { LV2_OPTIONS_ERR_UNKNOWN };
        } };

    static const LV2UI_Descriptor descriptor = []
    {
        static const LV2UI_Descriptor& framework = frameworkUi();
        auto d = framework;
        d.instantiate = [] (const LV2UI_Descriptor* self, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            if (instances().contains (featureData<LV2_Handle> (features, LV2_INSTANCE_ACCESS_URI)))
                return framework.instantiate (self, pluginUri, bundle, write, controller, widget, features);
            return foreignUi (pluginUri, bundle, write, controller, widget, features);
        };
        d.cleanup = [] (LV2UI_Handle ui)
        {
            if (! foreignUis().contains (ui))
                return framework.cleanup (ui);
            foreignUis().remove (ui);
            auto* foreign = static_cast<ForeignUi*> (ui);
            foreign->descriptor->cleanup (foreign->handle);
            delete foreign;
        };
        d.port_event = [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            if (! foreignUis().contains (ui))
                return framework.port_event (ui, port, size, format, buffer);
            const auto& foreign = *static_cast<const ForeignUi*> (ui);
            if (foreign.descriptor->port_event != nullptr)
                foreign.descriptor->port_event (foreign.handle, port, size, format, buffer);
        };
        d.extension_data = [] (const char* uri) -> const void*
        {
            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idle;
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resize;
            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &options;
            return framework.extension_data (uri);
        };
        return d;
    }();
    return &descriptor;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? dspDescriptor() : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? uiDescriptor() : nullptr;
}
