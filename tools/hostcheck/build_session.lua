-- Run by ardour7-lua (hostcheck.sh): builds a session the way a user would
-- in Ardour's mixer: a stereo track, Tovi Kelst inserted from Ardour's
-- scanned plug-in list, a factory program chosen, then parameters moved and
-- the tempo set. Prints what Ardour reports, as "hostcheck ..." lines.

local folder = os.getenv("HOSTCHECK_SESSION")
local name = os.getenv("HOSTCHECK_NAME")
local program = os.getenv("HOSTCHECK_PROGRAM")
local tempo = tonumber(os.getenv("HOSTCHECK_TEMPO"))
-- "LXVST", "VST3" or "LV2": the same echo in each format.
local format = os.getenv("HOSTCHECK_FORMAT") or "LXVST"

local function report(...) print("hostcheck " .. table.concat({...}, " ")) end

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(folder, name, 48000), "cannot create the session")

local track = Session:new_audio_track(2, 2, nil, 1, "Echo", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Tovi Kelst", ARDOUR.PluginType[format], "")
assert(not proc:isnil(), "Ardour does not offer Tovi Kelst as an " .. format .. " plug-in")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
local plugin = proc:to_insert():plugin(0)
local info = plugin:get_info()

report("identity", info.name, "|", info.creator, "|", tostring(info.unique_id), "|", info.category, "|",
       tostring(info.n_inputs:n_audio()), "in", tostring(info.n_outputs:n_audio()), "out")
-- The controls, by the index the processor's parameter calls take; an LV2
-- plug-in's audio and atom ports are parameters to Ardour too, with numbers
-- of their own.
local controls = {}
for port = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(port) and plugin:parameter_is_input(port) then controls[#controls + 1] = port end
end
for i, port in ipairs(controls) do report("parameter", tostring(i - 1), plugin:parameter_label(port)) end
if format == "VST3" then
  -- Ardour lists a VST 3 plug-in's programs only on an instance, each by
  -- its number in the program list.
  for number = 0, 127 do
    local preset = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", info.unique_id, number))
    if not preset then break end
    report("program", preset.label)
  end
else
  for preset in info:get_presets(false):iter() do report("program", preset.label) end
end

-- The Time labels as Ardour keeps them (LV2 scale points; a VST 2 plug-in
-- has none), in value order, and each one chosen in turn and read back.
-- Of a VST 3 list Ardour keeps only the steps: there each value stands in
-- for its label.
for i, port in ipairs(controls) do
  if plugin:parameter_label(port) == "Time" then
    local _, pd = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    local points = {}
    for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(pd[2])) do points[#points + 1] = {value, label} end
    if #points == 0 and pd[2].integer_step then
      for value = pd[2].lower, pd[2].upper do points[#points + 1] = {value, string.format("%g", value)} end
    end
    table.sort(points, function(a, b) return a[1] < b[1] end)
    for _, point in ipairs(points) do
      assert(ARDOUR.LuaAPI.set_processor_param(proc, i - 1, point[1]), "cannot set Time to " .. point[2])
      report("timelabel", string.format("%g", point[1]),
             string.format("%g", ARDOUR.LuaAPI.get_processor_param(proc, i - 1, true)), point[2])
    end
  end
end

local chosen = plugin:preset_by_label(program)
assert(chosen and plugin:load_preset(chosen), "cannot load program " .. program)
report("loaded", program)

-- The values a host's generic controls send: normalised for VST 2, plain
-- (dB, label index, percent) for VST 3 and LV2.
for setting in os.getenv("HOSTCHECK_SETTINGS"):gmatch("[^,]+") do
  local index, value = setting:match("(%d+)=([%d.-]+)")
  assert(ARDOUR.LuaAPI.set_processor_param(proc, tonumber(index), tonumber(value)), "cannot set " .. setting)
end

local map = Temporal.TempoMap.write_copy()
map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(map)

for i, port in ipairs(controls) do
  report("value", tostring(i - 1), plugin:parameter_label(port),
         string.format("%.6f", ARDOUR.LuaAPI.get_processor_param(proc, i - 1, true)))
end
-- Ardour connects a new track's inputs in a thread of its own; a session
-- saved before that (a busy machine) reopens with a track that hears nothing.
local function inputs_connected()
  for i = 0, 1 do
    if not track:input():nth(i):connected() then return false end
  end
  return true
end
for _ = 1, 300 do
  if inputs_connected() then break end
  ARDOUR.LuaAPI.usleep(100000)
end
assert(inputs_connected(), "Ardour did not connect the track's inputs")
assert(Session:save_state(""), "cannot save the session")
report("saved")
close_session()
quit()
