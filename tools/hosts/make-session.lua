-- Builds an Ardour session with one audio track holding the plug-in at the given knob, and saves
-- it for ardour.py to place a clip on and export.
-- Run as: ardour7-lua -- make-session.lua DIR NAME RATE CHANNELS VST3|LV2 PLUGIN-ID KNOB
-- (the "--" keeps ardour7-lua's option parser away from the arguments)
local dir, name, rate, channels, kind, id, knob =
	arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5], arg[6], tonumber(arg[7])

local function fail(message)
	print("ERROR " .. message)
	if Session then close_session() end
	os.exit(2)
end

if not (dir and name and rate and channels and id and knob) then fail("usage: make-session.lua DIR NAME RATE CHANNELS TYPE ID KNOB") end
local types = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
if not types[kind] then fail("plug-in type must be VST3 or LV2, not " .. tostring(kind)) end

if not create_session(dir, name, rate) then fail("cannot create the session " .. dir) end
print(string.format("ENGINE %s rate %d block %d", Session:engine():current_backend_name(),
	Session:nominal_sample_rate(), Session:get_block_size()))

local track = Session:new_audio_track(channels, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true):front()
local processor = ARDOUR.LuaAPI.new_plugin(Session, id, types[kind], "")
if processor:isnil() then fail("Ardour found no plug-in " .. id) end
if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("the track refused the plug-in") end
-- A mono track feeds the plug-in's one channel to the master unpanned.
if channels == 1 then track:panner_shell():set_bypassed(true) end
local insert = processor:to_insert()
local plugin = insert:plugin(0)

-- A VST3 parameter is a control port in 0..1; a JUCE LV2 parameter is a patch property in plain units.
local set = false
for i = 0, plugin:parameter_count() - 1 do
	local cid, ok = plugin:nth_parameter(i, false)
	if ok[2] and plugin:parameter_is_input(cid) and plugin:parameter_label(cid) == "Vorl" then
		set = ARDOUR.LuaAPI.set_plugin_insert_param(insert, i, knob / 100)
	end
end
local automatable = insert:to_automatable()
for p in automatable:all_automatable_params():iter() do
	local control = automatable:automation_control(p, false)
	if control:name():find("^property%-.*vorl$") then
		control:set_value(knob, PBD.GroupControlDisposition.NoGroup)
		set = true
	end
end
if not set then fail("the plug-in has no parameter named Vorl") end

-- A few cycles, so that the value reaches the plug-in before its state is saved.
if not ARDOUR.LuaAPI.wait_for_process_callback(16, 5000) then fail("the engine does not run") end
print(string.format("PLUGIN %s latency %d", plugin:name(), insert:signal_latency()))
Session:save_state("", false, false, false, false, false)
close_session()
