-- Plays the plug-in in a headless Ardour session (luasession, "None (Dummy)"
-- backend) and prints what a second MIDI track recorded of its output, for
-- run_ardour_test.sh to compare with the render tool's reference.
--
-- Environment:
--   QEL_SESSION_DIR  a folder for the session (created)
--   QEL_FORMAT       LV2 or VST3
--   QEL_PLUGIN       the LV2 URI or the VST3 plug-in's name
--   QEL_SAMPLES      how many samples each take rolls
--   QEL_SETTINGS     "id|name|value;..." parameters for the changed take, in
--                    the units Ardour gives the format (see set_parameter)
--
-- Output lines (everything else is Ardour's own chatter):
--   QEL LATENCY take samples
--   QEL NOTE take start_ticks length_ticks channel note velocity
--   QEL PARAM phase id value
--   QEL DONE
--
-- Ardour crashes or hangs in the next session load when a script still holds
-- a track or a plug-in of the closed session: every reference is dropped
-- (and collected) before close_session().

local function env (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

local session_dir = env ("QEL_SESSION_DIR")
local format = env ("QEL_FORMAT")
local plugin_id = env ("QEL_PLUGIN")
local take_samples = tonumber (env ("QEL_SAMPLES"))
local settings = {}
for id, name, value in string.gmatch (os.getenv ("QEL_SETTINGS") or "", "([^;|]+)|([^;|]+)|([^;|]+)") do
	settings[#settings + 1] = { id = id, name = name, value = tonumber (value) }
end

local session_name = "qel"
local source_name = "Sequencer"
local record_name = "Recorder"

local function fail (why)
	print ("QEL FAIL " .. why)
	os.exit (1)
end

-- Whole ticks of a musical time (1920 to the quarter note), from its text
-- "beats:ticks" (the bindings give no number).
local function ticks (beats)
	local whole, part = string.match (beats:str (), "^(-?%d+):(-?%d+)$")
	if not whole then fail ("unreadable musical time " .. beats:str ()) end
	return tonumber (whole) * 1920 + tonumber (part)
end

-- Polls a condition for at most `seconds`; false when it never held.
local function poll (seconds, condition)
	local waited = 0
	while not condition () do
		if waited > seconds * 1000 then return false end
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 10
	end
	return true
end

local function wait_for (seconds, what, condition)
	if not poll (seconds, condition) then fail ("timed out waiting for " .. what) end
end

local function plugin_type ()
	if format == "LV2" then return ARDOUR.PluginType.LV2 end
	return ARDOUR.PluginType.VST3
end

-- Sets and reads a parameter. LV2 parameters are plug-in properties to
-- Ardour, automation controls named after the parameter's IRI, in the
-- parameter's own units. VST3 parameters are plug-in controls in normalised
-- units; Ardour makes only the first 512 automation controls, so they are
-- found by their name among the plug-in's inputs.
local function lv2_control (proc, id)
	local name = "property-" .. plugin_id .. ":" .. id
	local automatable = proc:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () and control:name () == name then
			automatable = nil
			return control
		end
	end
	automatable = nil
	fail ("no control for " .. name)
end

local function vst3_index (proc, name)
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			if plugin:parameter_label (i) == name then
				plugin = nil
				return n
			end
			n = n + 1
		end
	end
	plugin = nil
	fail ("no parameter named " .. name)
end

local function set_parameter (proc, s)
	if format == "LV2" then
		lv2_control (proc, s.id):set_value (s.value, PBD.GroupControlDisposition.NoGroup)
	elseif not ARDOUR.LuaAPI.set_processor_param (proc, vst3_index (proc, s.name), s.value) then
		fail ("could not set " .. s.name)
	end
end

local function get_parameter (proc, s)
	if format == "LV2" then return lv2_control (proc, s.id):get_value () end
	return ARDOUR.LuaAPI.get_processor_param (proc, vst3_index (proc, s.name), true)
end

local function print_parameters (phase, proc)
	for _, s in ipairs (settings) do
		print (string.format ("QEL PARAM %s %s %.6f", phase, s.id, get_parameter (proc, s)))
	end
end

-- Moves the stopped transport to the session start. Ardour drops a locate
-- asked for while its transport is still declicking to a stop (it logs "bad
-- transition"), a state it passes through for a moment now and then even
-- between takes: wait for the full stop, and ask again if a locate was
-- dropped all the same.
local function locate_to_start ()
	wait_for (20, "the transport to stop", function () return Session:transport_stopped () end)
	for _ = 1, 5 do
		Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
		if poll (4, function () return Session:transport_sample () == 0 and Session:transport_stopped () end) then return end
		print ("QEL RELOCATE")
	end
	fail ("timed out waiting for the locate")
end

-- Rolls the transport from the session start for one take with the recorder
-- track armed, then prints the notes of the region it recorded. On a loaded
-- machine Ardour has been seen to make no region of a take now and then: such
-- a take is recorded once more (and says so).
local function record_take (take, source, recorder, attempt)
	-- The take is the region that was not there before (each take records a
	-- new one, on top of the earlier ones).
	local before = {}
	for region in recorder:playlist ():region_list ():iter () do
		before[region:name ()] = true
	end
	local function new_region ()
		for region in recorder:playlist ():region_list ():iter () do
			if not before[region:name ()] then return region end
		end
		return nil
	end

	locate_to_start ()

	-- Each step is a request the process thread takes up later: wait for it.
	local arm = recorder:rec_enable_control ()
	arm:set_value (1, PBD.GroupControlDisposition.NoGroup)
	wait_for (10, "the track's arming", function () return arm:get_value () == 1 end)
	Session:maybe_enable_record (false)
	wait_for (10, "record enable", function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end)

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (20, "the recording", function () return Session:actively_recording () end)
	wait_for (60, "the take", function () return Session:transport_sample () >= take_samples end)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for (20, "the stop", function () return not Session:transport_rolling () end)
	-- The capture becomes a region after the stop; disarming earlier drops it.
	local recorded = poll (30, function () return new_region () ~= nil end)
	Session:disable_record (false, false)
	arm:set_value (0, PBD.GroupControlDisposition.NoGroup)
	arm = nil
	if not recorded then
		if attempt then fail ("no region recorded for the take " .. take) end
		print ("QEL RETRY " .. take)
		return record_take (take, source, recorder, 2)
	end

	print (string.format ("QEL LATENCY %s %d", take, source:output ():latency ()))

	local region = new_region ()
	local midi_region = region:to_midiregion ()
	if midi_region:isnil () then fail ("the take is no MIDI region") end
	local origin = ticks (region:position ():beats ()) - ticks (region:start ():beats ())
	for note in ARDOUR.LuaAPI.note_list (midi_region:model ()):iter () do
		print (string.format ("QEL NOTE %s %d %d %d %d %d", take, origin + ticks (note:time ()),
		                      ticks (note:length ()), note:channel () + 1, note:note (), note:velocity ()))
	end
	midi_region = nil
	region = nil
end

local function release ()
	collectgarbage ()
	collectgarbage ()
end

AudioEngine:set_backend ("None (Dummy)", "", "")

--------------------------------------------------------------------------------
-- A new session: the plug-in on a MIDI track whose output feeds a second,
-- record-armed MIDI track.
do
	if not create_session (session_dir, session_name, 48000) then fail ("could not create the session") end

	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local tracks = {}
	for _, name in ipairs ({ source_name, record_name }) do
		local list = Session:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, nil, 1, name,
		                                     ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
		if list:size () ~= 1 then fail ("could not add the track " .. name) end
		tracks[#tracks + 1] = list:front ()
		list = nil
	end
	local source, recorder = tracks[1], tracks[2]
	tracks = nil

	local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, plugin_type (), "")
	if proc:isnil () then fail ("Ardour did not find the plug-in " .. plugin_id) end
	if not source:add_processor_by_index (proc, 0, nil, true) then fail ("could not insert the plug-in") end

	-- Nothing but the plug-in's output reaches the recorder.
	source:input ():disconnect_all (nil)
	source:output ():disconnect_all (nil)
	recorder:input ():disconnect_all (nil)
	recorder:output ():disconnect_all (nil)
	if source:output ():midi (0):connect (recorder:input ():midi (0):name ()) ~= 0 then fail ("could not connect the tracks") end

	record_take ("default", source, recorder)

	for _, s in ipairs (settings) do
		set_parameter (proc, s)
	end
	print_parameters ("set", proc)
	record_take ("changed", source, recorder)

	Session:save_state ("", false, false, false, false, false)
	proc = nil
	source = nil
	recorder = nil
	release ()
	close_session ()
end

--------------------------------------------------------------------------------
-- The saved session again: the plug-in comes back with its parameters and state.
do
	if not load_session (session_dir, session_name) then fail ("could not load the saved session") end

	local source = Session:route_by_name (source_name):to_track ()
	local recorder = Session:route_by_name (record_name):to_track ()
	local proc = source:nth_plugin (0)
	if proc:isnil () then fail ("the reloaded session has no plug-in") end

	record_take ("reloaded", source, recorder)
	print_parameters ("reloaded", proc)

	proc = nil
	source = nil
	recorder = nil
	release ()
	close_session ()
end

print ("QEL DONE")
