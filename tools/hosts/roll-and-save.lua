-- Loads an Ardour session, plays it for SECONDS on its own backend, stops and saves it.
-- Run as: ardour7-lua -- roll-and-save.lua DIR NAME SECONDS
local dir, name, seconds = arg[1], arg[2], tonumber(arg[3])
local s = load_session(dir, name)
if not s then print("ERROR no session") os.exit(2) end
print("LOADED", Session:name(), Session:engine():current_backend_name())
Session:goto_start(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while waited < seconds * 10 do
	ARDOUR.LuaAPI.usleep(100000)
	waited = waited + 1
end
print("POSITION", Session:transport_sample())
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
print("SAVE", Session:save_state("", false, false, false, false, false))
close_session()
