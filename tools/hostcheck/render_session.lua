-- Run by ardour7-lua (hostcheck.sh) in a new process: reopens the saved
-- session, prints the plug-in's values as Ardour restored them, and exports
-- the track's sound. The Dummy backend's "Engine Pulse" device sends one
-- click a second into the track's input, which the track monitors, so the
-- export holds every click and its echoes.

local folder = os.getenv("HOSTCHECK_SESSION")
local name = os.getenv("HOSTCHECK_NAME")
local seconds = tonumber(os.getenv("HOSTCHECK_SECONDS"))

local function report(...) print("hostcheck " .. table.concat({...}, " ")) end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Engine Pulse")
assert(load_session(folder, name), "cannot reopen the session")

local track = Session:get_tracks():table()[1]
local proc = track:nth_plugin(0)
assert(not proc:isnil(), "the reopened track has no plug-in")
local plugin = proc:to_insert():plugin(0)
report("reopened", plugin:name())
report("tempo", string.format("%.1f", Temporal.TempoMap.read():tempo_at(Temporal.timepos_t(0)):note_types_per_minute()))
-- The controls only, numbered as the processor's parameter calls take them.
local index = 0
for port = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(port) and plugin:parameter_is_input(port) then
    report("value", tostring(index), plugin:parameter_label(port),
           string.format("%.6f", ARDOUR.LuaAPI.get_processor_param(proc, index, true)))
    index = index + 1
  end
end

track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
-- Ardour connects the track's inputs to the backend in a thread of its own
-- after loading; an export that starts sooner can hear nothing.
ARDOUR.LuaAPI.usleep(1000000)
local export = Session:simple_export()
export:set_name("render")
export:set_folder(os.getenv("HOSTCHECK_EXPORT"))
export:set_range(0, seconds * Session:nominal_sample_rate())
-- Ardour's own "WAV @ session-rate" preset.
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:run_export(), "the export failed")
report("exported")
close_session()
quit()
