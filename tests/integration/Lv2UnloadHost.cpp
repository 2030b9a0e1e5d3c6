// A bare LV2 host on lilv, run as a child process by the unload tests: with two copies of the
// LV2 bundle on the LV2 path, it loads the plug-in, instantiates it, plays, opens and closes its
// UI (from the plug-in's own binary, then from the other copy's), deletes it and unloads it, over
// and over. It exits 0 only if every round went through, no Vorl library stays mapped, and every
// thread the plug-in started has ended.
//
// usage: lv2-unload-host URI BUNDLE_DIR_A BUNDLE_DIR_B ROUNDS

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "UnloadChecks.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "lv2-unload-host: %s\n", what.c_str());
    std::exit (1);
}

// Gives out URI ids to the host and the plug-in alike, so both sides agree on the atom types
// play() writes. Its feature points back at the object, so the object has to stay at one address
// and outlive the instances and UIs that were handed it.
struct UridMap
{
    // The id is the position in uris plus one, because 0 means "no id" in LV2: the first new URI
    // gets 1, the next 2, and asking for the first again gives 1. Strings are only appended, so an
    // id once given out keeps its meaning.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        // Held over search and append together; otherwise two threads could add the same URI
        // twice, or one could read strings while the vector moves them.
        const std::scoped_lock lock (self.mutex);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }

    std::mutex mutex;
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };
};

constexpr int blockLength = 256;
constexpr double sampleRate = 48000.0;

// One instance with every port connected, playing a sine.
struct Player
{
    // Follows the LV2 order: instantiate, connect the ports, then activate. The plug-in keeps the
    // addresses connected here, so the buffers must stay put until the instance is freed.
    Player (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, const LV2_Feature* const* features)
        : instance (lilv_plugin_instantiate (plugin, sampleRate, features))
    {
        if (instance == nullptr)
            fail ("the plug-in did not instantiate");
        auto* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* input = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports (plugin);
        // Sized in full before an address is taken, as growing it later would move the values and
        // leave connected control ports pointing at freed memory.
        controls.resize (ports, 0.0f);
        std::vector<float> defaults (ports, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        for (uint32_t p = 0; p < ports; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool in = lilv_port_is_a (plugin, port, input);
            if (lilv_port_is_a (plugin, port, audio))
            {
                // emplace_back may move the inner vectors as the outer one grows, but a moved
                // vector keeps its heap storage, so pointers connected earlier remain valid.
                auto& buffer = (in ? inputs : outputs).emplace_back (blockLength, 0.0f);
                lilv_instance_connect_port (instance, p, buffer.data());
            }
            else if (lilv_port_is_a (plugin, port, atom))
            {
                auto& sequence = in ? atomIn : atomOut;
                // 4096 bytes as 512 words of uint64_t, which gives the 8-byte alignment atoms
                // need.
                sequence.assign (4096 / sizeof (uint64_t), 0);
                lilv_instance_connect_port (instance, p, sequence.data());
            }
            else
            {
                // lilv reports NaN for a port without a default, and such a port starts at 0.
                // Ports that are neither audio nor atom land here, control outputs included.
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
        }
        lilv_node_free (audio);
        lilv_node_free (atom);
        lilv_node_free (input);
        sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
        chunkType = UridMap::map (&urids, LV2_ATOM__Chunk);
        lilv_instance_activate (instance);
    }

    ~Player()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    void play (int blocks)
    {
        // The sine's phase comes from played, which carries over between calls: play (8) on a new
        // player covers frames 0 to 2047 and the next call starts at 2048.
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& channel : inputs)
                for (int i = 0; i < blockLength; ++i)
                    channel[static_cast<size_t> (i)] = 0.3f * std::sin (static_cast<float> (played + i) * 0.05f);
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
            in->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
            in->body = { 0, 0 };
            // On entry an output atom port states its capacity: 512 words of 8 bytes less the
            // 8-byte header is 4088, typed as a chunk. The plug-in may write its own header over
            // this, so it is set again before every run.
            auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
            *out = { static_cast<uint32_t> (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), chunkType };
            lilv_instance_run (instance, blockLength);
            played += blockLength;
            for (const auto& channel : outputs)
                for (float x : channel)
                    if (! std::isfinite (x))
                        fail ("the output is not finite");
        }
    }

    LilvInstance* instance;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<uint64_t> atomIn, atomOut;
    std::vector<float> controls;
    LV2_URID sequenceType = 0, chunkType = 0;
    int played = 0;
};

// Receives the port values a UI sends to its host and drops them, so moving a control in the UI
// does not change the values in the player's controls.
void write (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// Opens the plug-in's UI from the binary at uiLibrary into a window, lets it run beside the
// playing instance, closes it and unloads that binary.
void showUi (const std::string& uiLibrary, const char* uri, Player& player, UridMap& urids, Display* display)
{
    // RTLD_LOCAL keeps one copy's symbols from being used to resolve the other's. For the
    // plug-in's own path, dlopen returns the library already loaded and raises its count, so the
    // dlclose at the end does not unmap it under the player.
    auto* library = dlopen (uiLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        fail ("cannot load " + uiLibrary + ": " + dlerror());
    auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    const auto* descriptor = entry != nullptr ? entry (0) : nullptr;
    if (descriptor == nullptr)
        fail ("no UI descriptor in " + uiLibrary);

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 450, 0, 0, 0);
    XMapWindow (display, window);
    // Sends the buffered requests now, since a UI with its own connection to the server could
    // otherwise name a parent window the server does not know yet.
    XFlush (display);

    // Instance and data access hand the UI direct pointers into the instance. When the UI comes
    // from the other copy, its code works on an object made by a different binary.
    const auto* dsp = lilv_instance_get_descriptor (player.instance);
    LV2_Extension_Data_Feature dataAccess { dsp->extension_data };
    const int32_t maxBlock = blockLength;
    const float rate = static_cast<float> (sampleRate);
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_PARAMETERS__sampleRate), sizeof (float), UridMap::map (&urids, LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), UridMap::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (player.instance) };
    const LV2_Feature dataFeature { LV2_DATA_ACCESS_URI, &dataAccess };
    // The window id itself travels in the data pointer; it is not an address.
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (window) };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] { &instanceFeature, &dataFeature, &parentFeature, &mapFeature, &idleFeature, &optionsFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    // Keeps the trailing slash LV2 expects of a bundle path: /a/X.lv2/libX.so gives /a/X.lv2/.
    const auto bundle = uiLibrary.substr (0, uiLibrary.rfind ('/') + 1);
    auto* ui = descriptor->instantiate (descriptor, uri, bundle.c_str(), write, nullptr, &widget, features);
    if (ui == nullptr || widget == nullptr)
        fail ("the UI from " + uiLibrary + " did not open");
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    if (idle == nullptr)
        fail ("the UI offers no idle interface");
    for (int tick = 0; tick < 12; ++tick)
    {
        player.play (4);
        idle->idle (ui);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // Cleanup runs code from the library and may still use the parent window, so the window goes
    // after it and the library last.
    descriptor->cleanup (ui);
    XDestroyWindow (display, window);
    XFlush (display);
    dlclose (library);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
        fail ("usage: lv2-unload-host URI BUNDLE_DIR_A BUNDLE_DIR_B ROUNDS");
    const char* uri = argv[1];
    const std::string lv2Path = std::string (argv[2]) + ":" + argv[3];
    const int rounds = std::atoi (argv[4]);
    // lilv reads LV2_PATH when the world loads its bundles, so it has to be set before that; a
    // value inherited from the environment is replaced.
    setenv ("LV2_PATH", lv2Path.c_str(), 1);

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("no X display");
    // As the toolkits hosts are built on do, X errors are not fatal: without a window manager
    // (Xvfb) the framework asks for window-manager properties that do not exist.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // Counted with the display open and no plug-in loaded yet, so threads above this number after
    // a round are put down to the plug-in.
    const int threadsBefore = vorl::test::threadsBeforeThePlugin();

    for (int round = 0; round < rounds; ++round)
    {
        {
            UridMap urids;
            auto* world = lilv_world_new();
            lilv_world_load_all (world);
            auto* uriNode = lilv_new_uri (world, uri);
            // Owned by the world: it is not freed here and must not be used after lilv_world_free.
            const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
            lilv_node_free (uriNode);
            if (plugin == nullptr)
                fail ("no plug-in " + std::string (uri) + " on " + lv2Path);

            const std::string ownLibrary = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
            const std::string copyA = std::string (argv[2]) + "/Vorl.lv2/libVorl.so";
            const std::string copyB = std::string (argv[3]) + "/Vorl.lv2/libVorl.so";
            // Both bundles are on the path and lilv picks one, so the pick is read back: if the
            // library lies under argv[2], the other copy is copyB, else copyA.
            const auto& otherLibrary = ownLibrary.find (argv[2]) == 0 ? copyB : copyA;

            const int32_t maxBlock = blockLength;
            const LV2_Options_Option options[] {
                { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), UridMap::map (&urids, LV2_ATOM__Int), &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
            const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
            const LV2_Feature* features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

            {
                // Two instances, deleted in the order they were made on even rounds, the other
                // order on odd ones; the UI from the plug-in's binary and from the other copy's.
                auto first = std::make_unique<Player> (world, plugin, urids, features);
                auto second = std::make_unique<Player> (world, plugin, urids, features);
                first->play (8);
                second->play (8);
                showUi (ownLibrary, uri, *first, urids, display);
                showUi (otherLibrary, uri, *second, urids, display);
                (round % 2 == 0 ? first : second).reset();
                // The survivor has to play on after its sibling is deleted. It then goes at the
                // end of this block, while the world it came from is still there.
                first != nullptr ? first->play (8) : second->play (8);
            }
            lilv_world_free (world);
        }

        // Nothing of the plug-in may be left: its library unmapped, its threads ended.
        if (vorl::test::libraryMapped ("libVorl.so"))
            fail ("a Vorl library is still mapped after round " + std::to_string (round));
        if (! vorl::test::threadsReturnTo (threadsBefore))
            fail (std::to_string (vorl::test::threadCount() - threadsBefore) + " threads of the plug-in still run after round " + std::to_string (round));
    }
    XCloseDisplay (display);
    std::printf ("lv2-unload-host: %d rounds\n", rounds);
    return 0;
}
