-- Loads an Ardour session, plays it on its own backend until the transport has passed FRAMES
-- (in real time, at most SECONDS of waiting), stops and saves it: the plug-in's state then holds
-- what it learned while playing.
-- Run as: ardour7-lua -- roll-and-save.lua DIR NAME FRAMES SECONDS
local dir, name, frames, seconds = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
if not load_session(dir, name) then print("ERROR cannot load the session " .. dir) os.exit(2) end
Session:goto_start(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while Session:transport_sample() < frames and waited < seconds * 20 do
	ARDOUR.LuaAPI.usleep(50000)
	waited = waited + 1
end
local position = Session:transport_sample()
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
if position < frames then print(string.format("ERROR the transport reached %d of %d samples", position, frames)) os.exit(3) end
print(string.format("PLAYED %d samples", position))
Session:save_state("", false, false, false, false, false)
close_session()
