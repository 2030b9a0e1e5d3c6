/*
 * Collects what the plug-in would register with an AAX host into one plain record. describe copies
 * the build-time constants, tries each pairing of the stem formats against the processor's bus
 * rules, then asks the processor for its MIDI, side-chain, bypass and latency answers. The
 * processor must have set its latency before the call, as the value is read once.
 */
#include "HostRegistration.h"

#include "PluginDescription.h"

namespace vorl
{
juce::Array<juce::AudioChannelSet> HostRegistration::stemFormats()
{
    using Set = juce::AudioChannelSet;
    return { Set::mono(), Set::stereo(), Set::createLCR(), Set::createLCRS(), Set::quadraphonic(),
             Set::create5point0(), Set::create5point1(), Set::create6point0(), Set::create6point1(),
             Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0(), Set::create7point1(),
             Set::create7point0point2(), Set::create7point1point2(), Set::ambisonic (1), Set::ambisonic (2),
             Set::ambisonic (3) };
}

HostRegistration HostRegistration::describe (juce::AudioProcessor& processor)
{
    namespace d = description;

    HostRegistration r;
    r.effectIdentifier = d::aaxIdentifier;
    r.pluginName = d::name;
    r.manufacturer = d::manufacturer;
    r.packageNames = { d::text, d::name };
    r.packageVersion = d::versionCode;
    r.category = d::aaxCategoryDynamics;
    r.pageTableFile = d::aaxPageTableFile;
    r.moduleName = d::aaxModuleName;

    // Input is the outer loop, which fixes the order of the components. The 18 formats make 324
    // pairs; a processor that takes only mono to mono and stereo to stereo, such as VorlProcessor,
    // leaves two.
    for (const auto& input : stemFormats())
    {
        for (const auto& output : stemFormats())
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            if (! processor.checkBusesLayoutSupported (layout))
                continue;

            Component c;
            c.input = input;
            c.output = output;
            c.manufacturerCode = d::fourCharCode (d::manufacturerCode);
            c.productCode = d::fourCharCode (d::productCode);
            // The last argument picks the id: false for the real-time plug-in, true for
            // AudioSuite.
            c.nativeId = processor.getAAXPluginIDForMainBusConfig (input, output, false);
            c.audioSuiteId = processor.getAAXPluginIDForMainBusConfig (input, output, true);
            r.components.push_back (c);
        }
    }

    r.midiInput = processor.acceptsMidi();
    r.midiOutput = processor.producesMidi();
    // The first input bus is the main one, so any further bus counts as a side chain.
    r.sideChainInput = processor.getBusCount (true) > 1;
    r.meterCount = 0;

    // Without a bypass parameter of the processor's own, the wrapper adds the host's master bypass.
    if (processor.getBypassParameter() == nullptr)
    {
        r.bypassParameterName = "Master Bypass";
        r.bypassParameterId = "MasterBypassID";
    }
    r.latencySamples = processor.getLatencySamples();
    return r;
}
} // namespace vorl
