// The standalone on a JACK server, as a guitarist runs it live: jackd on its dummy driver under a
// name of this run's own, so no other server or client is touched, and the standalone told by
// its settings file to use JACK.

#include "ProgramRun.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr int rate = 48000;
constexpr int period = 1024;   // long enough that a loaded machine keeps up without realtime scheduling

// A program started with a few more environment variables, its output in a log file. Unlike
// juce::ChildProcess, it can be sent a signal: SIGINT is how the standalone is asked to quit.
class Spawned
{
public:
    Spawned (const juce::StringArray& command, const juce::StringPairArray& environment, const juce::File& log)
    {
        juce::StringArray variables;
        for (auto** v = environ; *v != nullptr; ++v)
            if (! environment.containsKey (juce::String (*v).upToFirstOccurrenceOf ("=", false, false)))
                variables.add (*v);
        for (const auto& key : environment.getAllKeys())
            variables.add (key + "=" + environment[key]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        std::vector<char*> argv, envp;
        for (auto& s : command.strings)
            argv.push_back (const_cast<char*> (s.toRawUTF8()));
        for (auto& s : variables.strings)
            envp.push_back (const_cast<char*> (s.toRawUTF8()));
        argv.push_back (nullptr);
        envp.push_back (nullptr);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Spawned()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool running() const { return pid > 0 && ! status.has_value(); }
    void signal (int number) const { if (running()) ::kill (pid, number); }

    // The exit code once the program has ended within the time, -1 after a signal.
    std::optional<int> waitForExit (int timeoutMs)
    {
        for (auto waited = 0; running() && waited <= timeoutMs; waited += 20)
        {
            int raw = 0;
            if (::waitpid (pid, &raw, WNOHANG) == pid)
                status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return status;
    }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs)
{
    for (auto waited = 0; waited <= timeoutMs; waited += 50)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

// A JACK client of the test with one stereo pair of ports, inputs or outputs. The sender writes
// one click into both outputs at an agreed frame; the receiver keeps what its inputs get from
// that frame on.
class Probe
{
public:
    static constexpr int kept = 4 * period;

    Probe (const juce::String& name, const juce::String& server, bool isSender) : sends (isSender)
    {
        jack_status_t status {};
        client = jack_client_open (name.toRawUTF8(), jack_options_t (JackNoStartServer | JackServerName), &status,
                                   server.toRawUTF8());
        if (client == nullptr)
            return;
        for (auto i = 0; i < 2; ++i)
            ports[(size_t) i] = jack_port_register (client, (juce::String (sends ? "out_" : "in_") + juce::String (i + 1)).toRawUTF8(),
                                                    JACK_DEFAULT_AUDIO_TYPE, sends ? JackPortIsOutput : JackPortIsInput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~Probe()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }
    juce::String portName (int index) const { return jack_port_name (ports[(size_t) index]); }
    bool connect (const juce::String& from, const juce::String& to) const
    {
        return jack_connect (client, from.toRawUTF8(), to.toRawUTF8()) == 0;
    }

    jack_nframes_t now() const { return jack_frame_time (client); }
    void startAt (jack_nframes_t frame) { start.store ((int64_t) frame); }
    bool done() const { return filled.load() >= kept; }

    // The index of the largest sample a channel received, and its size.
    std::pair<int, float> peak (int channel) const
    {
        auto index = 0;
        for (auto i = 0; i < kept; ++i)
            if (std::abs (received[(size_t) channel][(size_t) i]) > std::abs (received[(size_t) channel][(size_t) index]))
                index = i;
        return { index, std::abs (received[(size_t) channel][(size_t) index]) };
    }

private:
    static int process (jack_nframes_t frames, void* self) { return static_cast<Probe*> (self)->run ((int) frames); }

    int run (int frames)
    {
        const auto first = (int64_t) jack_last_frame_time (client);
        const auto from = start.load();
        for (auto c = 0; c < 2; ++c)
        {
            auto* data = static_cast<float*> (jack_port_get_buffer (ports[(size_t) c], (jack_nframes_t) frames));
            for (auto i = 0; i < frames; ++i)
            {
                const auto offset = from < 0 ? -1 : first + i - from;
                if (sends)
                    data[i] = offset == 0 ? 0.5f : 0.0f;
                else if (offset >= 0 && offset < kept)
                    received[(size_t) c][(size_t) offset] = data[i];
            }
        }
        if (! sends && from >= 0)
            filled.store ((int) std::clamp<int64_t> (first + frames - from, 0, kept));
        return 0;
    }

    const bool sends;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> ports {};
    std::atomic<int64_t> start { -1 };
    std::atomic<int> filled { 0 };
    std::array<std::array<float, kept>, 2> received {};
};

class Jack : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = juce::File::createTempFile ("vorl-jack-test");
        folder.getChildFile ("home/.config").createDirectory();
        server = "vorl-test-" + juce::String (::getpid());
        jackd = std::make_unique<Spawned> (juce::StringArray { VORL_JACKD, "--no-realtime", "--timeout", "5000", "--name", server, "-d", "dummy",
                                                               "-r", juce::String (rate), "-p", juce::String (period), "-C", "2", "-P", "2" },
                                           environment(), folder.getChildFile ("jackd.log"));
        // Up once its system ports are listed.
        if (! waitFor ([] { return ports().contains ("system:playback_2"); }, 10000))
            problem = "jackd did not start:\n" + folder.getChildFile ("jackd.log").loadFileAsString();
    }

    static void TearDownTestSuite()
    {
        if (jackd != nullptr)
        {
            jackd->signal (SIGTERM);
            jackd->waitForExit (5000);
            jackd.reset();
        }
        folder.deleteRecursively();
    }

    void SetUp() override { ASSERT_TRUE (problem.isEmpty()) << problem; }

    // The test's own server for every JACK client; a home whose settings the standalone reads.
    static juce::StringPairArray environment()
    {
        juce::StringPairArray e;
        e.set ("JACK_DEFAULT_SERVER", server);
        e.set ("JACK_NO_AUDIO_RESERVATION", "1");
        e.set ("HOME", folder.getChildFile ("home").getFullPathName());
        return e;
    }

    static juce::StringArray ports()
    {
        const auto listed = vorl::test::runProgram ({ "env", "JACK_DEFAULT_SERVER=" + server, VORL_JACK_LSP }, 10000);
        return listed.exitCode == 0 ? juce::StringArray::fromLines (listed.output.trim()) : juce::StringArray();
    }

    static inline juce::File folder;
    static inline juce::String server, problem;
    static inline std::unique_ptr<Spawned> jackd;
};
} // namespace

TEST_F (Jack, StandaloneRegistersItsPortsPassesAudioAfterItsLatencyAndLeavesOnQuit)
{
    // The settings file as the standalone's audio settings write it: JACK's system ports in and
    // out, the input not muted.
    folder.getChildFile ("home/.config/Vorl.settings")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                          "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
                          "  </VALUE>\n  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n");
    Spawned standalone ({ VORL_STANDALONE }, environment(), folder.getChildFile ("standalone.log"));
    const auto log = [&] { return folder.getChildFile ("standalone.log").loadFileAsString(); };

    const juce::StringArray own { "Vorl:in_1", "Vorl:in_2", "Vorl:out_1", "Vorl:out_2" };
    const auto registered = [&] {
        const auto listed = ports();
        for (const auto& port : own)
            if (! listed.contains (port))
                return false;
        return true;
    };
    ASSERT_TRUE (waitFor (registered, 20000)) << "jack_lsp:\n" << ports().joinIntoString ("\n") << "\nstandalone:\n" << log();
    // The manual page names the client, its ports and the settings file as they are.
    const auto manual = juce::File (VORL_STANDALONE_MANUAL).loadFileAsString().replace ("\\-", "-");
    for (const auto& name : { "\n.B Vorl\n", "in_1", "in_2", "out_1", "out_2", "~/.config/Vorl.settings" })
        EXPECT_TRUE (manual.contains (name)) << name;

    {
        Probe sender ("vorl-test-send", server, true), receiver ("vorl-test-receive", server, false);
        ASSERT_TRUE (sender.isOpen() && receiver.isOpen());
        for (auto c = 0; c < 2; ++c)
        {
            ASSERT_TRUE (sender.connect (sender.portName (c), own[c]));
            ASSERT_TRUE (receiver.connect (own[2 + c], receiver.portName (c)));
        }
        // A click late in a period, a few periods on: the delayed click crosses into the next
        // period, so the standalone's state must carry over between JACK's calls.
        const auto at = (sender.now() / period + 4) * period + period - 20;
        sender.startAt (at);
        receiver.startAt (at);
        ASSERT_TRUE (waitFor ([&] { return receiver.done(); }, 5000));
        for (auto c = 0; c < 2; ++c)
        {
            const auto [index, size] = receiver.peak (c);
            EXPECT_EQ (index, 47) << "channel " << c;
            EXPECT_GT (size, 0.1f) << "channel " << c;
        }
    }

    standalone.signal (SIGINT);
    EXPECT_EQ (standalone.waitForExit (10000), std::optional<int> (0)) << log();
    const auto left = ports();
    for (const auto& port : own)
        EXPECT_FALSE (left.contains (port)) << port;
    EXPECT_TRUE (left.contains ("system:playback_1")) << "the server went with it";
}
